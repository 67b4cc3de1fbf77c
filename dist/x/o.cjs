/* Quillmoor window look: a Qt style sheet, loaded from x/o.cjs beside the executable.
   The controls have fixed pixel geometry, so paddings stay small: a push button is 27 px high, the text
   box 23 px, the option buttons 17 px. Fonts are left to the program (Arial bold). Slider1 has no rule on
   purpose: any rule on a slider stops Qt drawing its tick marks. */

/* Palette: ink #17202c, muted #5b6677, line #a7b2c2, paper #ffffff,
   window #eef1f5, accent #1f6fd1, accent dark #154f98. */

#Form1 {
    background-color: #eef1f5;
    color: #17202c;
}

QToolTip {
    background-color: #17202c;
    color: #ffffff;
    border: 1px solid #17202c;
    padding: 3px 6px;
}

/* ---- Push buttons ------------------------------------------------------ */

QPushButton {
    background-color: #ffffff;
    color: #17202c;
    border: 1px solid #a7b2c2;
    border-radius: 5px;
    padding: 2px 10px;
}
QPushButton:hover {
    background-color: #e8f1fc;
    border-color: #1f6fd1;
    color: #0f3566;
}
QPushButton:focus {
    border: 2px solid #1f6fd1;
    padding: 1px 9px;
}
QPushButton:pressed {
    background-color: #cfe0f6;
    color: #0f3566;
}
QPushButton:disabled {
    background-color: #f1f3f6;
    border: 1px solid #d0d6de;
    color: #8b95a3;
    padding: 2px 10px;
}

/* Start Converting: the primary action */
QPushButton#PushButton2 {
    background-color: #1f6fd1;
    border: 1px solid #154f98;
    color: #ffffff;
}
QPushButton#PushButton2:hover {
    background-color: #2b7fe3;
    border-color: #154f98;
    color: #ffffff;
}
QPushButton#PushButton2:focus {
    border: 2px solid #0b3166;
    padding: 1px 9px;
}
QPushButton#PushButton2:pressed {
    background-color: #175cb0;
    color: #ffffff;
}
QPushButton#PushButton2:disabled {
    background-color: #a9c3e6;
    border: 1px solid #a9c3e6;
    color: #f4f7fb;
    padding: 2px 10px;
}

/* Help sits above the list; keep it quieter than the working buttons */
QPushButton#PushButton3 {
    background-color: #f7f9fb;
}
QPushButton#PushButton3:hover {
    background-color: #e8f1fc;
}

/* The small "..." browse button inside the output-folder frame */
QPushButton#PushButton9 {
    padding: 0px 2px;
    border-radius: 4px;
}
QPushButton#PushButton9:focus {
    padding: 0px 1px;
}
QPushButton#PushButton9:disabled {
    padding: 0px 2px;
}

/* ---- File list --------------------------------------------------------- */

QTreeView#ListView1 {
    background-color: #ffffff;
    alternate-background-color: #f5f8fc;
    color: #17202c;
    border: 1px solid #a7b2c2;
    border-radius: 5px;
    selection-background-color: #1f6fd1;
    selection-color: #ffffff;
    outline: 0;
}
QTreeView#ListView1:focus {
    border: 1px solid #1f6fd1;
}
QTreeView#ListView1:disabled {
    background-color: #f1f3f6;
    color: #8b95a3;
}
QTreeView#ListView1::item {
    padding: 2px 4px;
    border: none;
}
QTreeView#ListView1::item:hover {
    background-color: #e8f1fc;
    color: #17202c;
}
QTreeView#ListView1::item:selected {
    background-color: #1f6fd1;
    color: #ffffff;
}
QTreeView#ListView1::item:selected:!active {
    background-color: #c9dcf5;
    color: #17202c;
}

#ListView1 QHeaderView {
    background-color: #e6ebf2;
    border: none;
    border-top-left-radius: 5px;
    border-top-right-radius: 5px;
}
#ListView1 QHeaderView::section {
    background-color: #e6ebf2;
    color: #17202c;
    border: none;
    border-bottom: 1px solid #a7b2c2;
    padding: 4px 8px;
}
#ListView1 QHeaderView::section:hover {
    background-color: #dbe4ef;
}

#ListView1 QScrollBar:vertical {
    background: #f1f3f6;
    width: 12px;
    margin: 0px;
    border: none;
}
#ListView1 QScrollBar:horizontal {
    background: #f1f3f6;
    height: 12px;
    margin: 0px;
    border: none;
}
#ListView1 QScrollBar::handle:vertical {
    background: #b3bdca;
    min-height: 24px;
    margin: 2px;
    border-radius: 4px;
}
#ListView1 QScrollBar::handle:horizontal {
    background: #b3bdca;
    min-width: 24px;
    margin: 2px;
    border-radius: 4px;
}
#ListView1 QScrollBar::handle:hover {
    background: #8d99aa;
}
#ListView1 QScrollBar::add-line, #ListView1 QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
#ListView1 QScrollBar::add-page, #ListView1 QScrollBar::sub-page {
    background: none;
}

/* ---- Frames ------------------------------------------------------------ */

QGroupBox {
    background-color: #ffffff;
    color: #17202c;
    border: 1px solid #c3ccd8;
    border-radius: 6px;
    margin-top: 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0px 4px;
    color: #154f98;
    background-color: #eef1f5;
    border-radius: 3px;
}
QGroupBox:disabled {
    color: #8b95a3;
}

/* The output-folder frame inside Frame2 has no caption */
QGroupBox#Frame3 {
    background-color: #f5f8fc;
    border: 1px solid #d3dae4;
    border-radius: 5px;
    margin-top: 0px;
}
QGroupBox#Frame3:disabled {
    background-color: #f1f3f6;
    border: 1px dashed #d0d6de;
}

/* ---- Option buttons ---------------------------------------------------- */

QRadioButton {
    color: #17202c;
    background-color: transparent;
    spacing: 6px;
}
QRadioButton:hover {
    color: #0f3566;
}
QRadioButton:disabled {
    color: #8b95a3;
}
QRadioButton::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid #7d8a9c;
    border-radius: 7px;
    background-color: #ffffff;
}
QRadioButton::indicator:hover {
    border: 1px solid #1f6fd1;
    background-color: #e8f1fc;
}
QRadioButton::indicator:focus {
    border: 1px solid #1f6fd1;
}
QRadioButton::indicator:checked {
    border: 1px solid #1f6fd1;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #1f6fd1, stop: 0.5 #1f6fd1, stop: 0.62 #ffffff, stop: 1 #ffffff);
}
QRadioButton::indicator:disabled {
    border: 1px solid #c3ccd8;
    background-color: #f1f3f6;
}
QRadioButton::indicator:checked:disabled {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #a9b4c3, stop: 0.5 #a9b4c3, stop: 0.62 #f1f3f6, stop: 1 #f1f3f6);
}

/* ---- Output folder text ------------------------------------------------ */

QLineEdit#Text1 {
    background-color: #ffffff;
    color: #17202c;
    border: 1px solid #a7b2c2;
    border-radius: 4px;
    padding: 1px 5px;
    selection-background-color: #1f6fd1;
    selection-color: #ffffff;
}
QLineEdit#Text1:hover {
    border-color: #6f8fb8;
}
QLineEdit#Text1:focus {
    border: 2px solid #1f6fd1;
    padding: 0px 4px;
}
QLineEdit#Text1:disabled {
    background-color: #f1f3f6;
    border: 1px solid #d0d6de;
    color: #8b95a3;
    padding: 1px 5px;
}

/* ---- Quality slider ------------------------------------------------------
   Slider1 is deliberately left without rules: any rule on a QSlider (even a
   background) makes Qt draw it itself, and then the tick marks disappear. */

/* ---- Progress bar ---------------------------------------------------- */

QProgressBar#ProgressBar1 {
    background-color: #e3e8ef;
    color: #0e1a2b;
    border: 1px solid #a7b2c2;
    border-radius: 5px;
    text-align: center;
}
QProgressBar#ProgressBar1::chunk {
    background-color: #8fc3f4;
    border-radius: 4px;
}
QProgressBar#ProgressBar1:disabled {
    color: #8b95a3;
}
