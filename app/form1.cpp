#include "app/form1.h"

#include "app/apptexts.h"
#include "app/outputfolderbrowse.h"
#include "app/plainframestyle.h"
#include "app/samplefiles.h"
#include "app/textprogressbar.h"
#include "app/twips.h"
#include "conversion/conversionrun.h"
#include "conversion/conversiontexts.h"
#include "conversion/converterresources.h"
#include "filelist/addfiles.h"
#include "filelist/filedrop.h"
#include "filelist/filedroptarget.h"
#include "filelist/folderimport.h"
#include "filelist/listremoval.h"
#include "filelist/listreorder.h"
#include "foundation/settingsstore.h"
#include "foundation/texts.h"
#include "platform/eventpump.h"
#include "platform/shell.h"

#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QShortcut>
#include <QSlider>
#include <QTime>
#include <QTreeView>

namespace {

QFont arialBold(qreal points)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

const QString ListTooltip = QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                                           "line to right and out of window to reveal full names.");

double timeSeededDraw()
{
    // Seeded from the seconds since midnight, as every start-up draws once.
    QRandomGenerator generator(quint32(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    return generator.generateDouble();
}

} // namespace

Form1::Form1(Form1Context context, QWidget *parent)
    : QWidget(parent), randomDraw(timeSeededDraw), m_context(context), m_errorReport(context.shell)
{
    setObjectName(QStringLiteral("Form1"));
    setAttribute(Qt::WA_StyledBackground); // lets the skin paint the window's own background
    setFont(arialBold(9));
    setFixedSize(twips(0, 0, 8040, 8115).size());
    createControls();
    setTabOrder();
    createConversionRun();
    connectHandlers();
    m_pointer.onChanged = [this](MousePointer value) { showPointer(value); };
    // The window keeps working with what the user sets; the user hears once that it won't be remembered,
    // or where a damaged settings file was kept. The store may speak while the window loads, before the
    // application title is set: the boxes name the program themselves.
    const auto tell = [this](const QString &text) {
        m_context.shell.showMessage(text, AppTexts::ProductName, Shell::Icon::Warning);
    };
    m_context.settings.onWriteFailure = [tell](const QString &reason) {
        tell(AppTexts::SettingsNotSaved.arg(reason));
    };
    m_context.settings.onDamagedFileKept = [tell](const QString &copy) {
        tell(AppTexts::SettingsDamaged.arg(copy));
    };
}

Form1::~Form1() = default;

QPushButton *Form1::makeButton(QWidget *parent, const char *name, const QString &caption, QRect place)
{
    auto *pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(QLatin1String(name));
    pushButton->setFont(arialBold(11.25));
    pushButton->setGeometry(place);
    pushButton->setMouseTracking(true);
    pushButton->installEventFilter(this);
    return pushButton;
}

QGroupBox *Form1::makeFrame(QWidget *parent, const char *name, const QString &caption, QRect place)
{
    auto *groupBox = new QGroupBox(caption, parent);
    groupBox->setObjectName(QLatin1String(name));
    groupBox->setGeometry(place);
    groupBox->setMouseTracking(true);
    groupBox->installEventFilter(this);
    return groupBox;
}

QRadioButton *Form1::makeOption(QWidget *parent, const char *name, const QString &caption, QRect place)
{
    auto *radioButton = new QRadioButton(caption, parent);
    radioButton->setObjectName(QLatin1String(name));
    radioButton->setGeometry(place);
    // Its background is the window's colour (white in the plain look), not the grey of a button face.
    radioButton->setBackgroundRole(QPalette::Window);
    // The two options are kept exclusive by the program: a start-up may restore both as cleared.
    radioButton->setAutoExclusive(false);
    return radioButton;
}

void Form1::createControls()
{
    PushButton3 = makeButton(this, "PushButton3", QStringLiteral("Help"), twips(120, 120, 7800, 405));
    createListView();
    PushButton1 =
        makeButton(this, "PushButton1", QStringLiteral("Add HEIC File(s)"), twips(120, 3250, 3840, 405));
    PushButton4 = makeButton(this, "PushButton4", QStringLiteral("Add All HEIC File(s) In Folder"),
                             twips(4080, 3250, 3840, 405));
    PushButton6 = makeButton(this, "PushButton6", QStringLiteral("Clear List"), twips(120, 3760, 3840, 405));
    PushButton7 = makeButton(this, "PushButton7", QStringLiteral("Load Sample/Example Files"),
                             twips(4080, 3760, 3840, 405));
    createQualityFrame();
    createSaveOptionFrame();
    PushButton2 =
        makeButton(this, "PushButton2", QStringLiteral("Start Converting"), twips(120, 7080, 7800, 405));
    ProgressBar1 = new TextProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twips(120, 7605, 7800, 405));
    ProgressBar1->setBarText(ConversionTexts::IdleBarText);

    // The plain look until a skin replaces it: white window, frames and option buttons.
    setPlainBackground(Qt::white);
    for (QWidget *widget : plainBackgroundWidgets())
        widget->setAutoFillBackground(true);
    m_plainFrameStyle = new PlainFrameStyle;
    m_plainFrameStyle->setParent(this);
    setPlainFrames(true);
    setMouseTracking(true);
    installEventFilter(this);
}

void Form1::createListView()
{
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twips(120, 630, 7800, 2535));
    ListView1->setModel(&m_fileList);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setItemsExpandable(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setStretchLastSection(false);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListView1->setToolTip(ListTooltip);
    ListView1->setMouseTracking(true);
    ListView1->viewport()->setMouseTracking(true);
    // Installed before the window's own filter, which therefore sees every move first: the pointer rule
    // applies also to the moves that the reorder takes for itself.
    m_listReorder = new ListReorder(
        ListView1, m_fileList, QDir(m_context.applicationFolder).filePath(QStringLiteral("drag.ico")), this);
    new ListRemoval(ListView1, m_fileList, m_pointer, this);
    ListView1->viewport()->installEventFilter(this);
}

void Form1::createQualityFrame()
{
    Frame1 = makeFrame(this, "Frame1", QStringLiteral("JPEG Image Quality"), twips(120, 4220, 7800, 885));
    Slider1 = new QSlider(Qt::Horizontal, Frame1);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setGeometry(twips(120, 240, 7560, 540));
    Slider1->setRange(1, 100);
    Slider1->setValue(85);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(5);
    Slider1->setTickPosition(QSlider::TicksBelow);
    Slider1->setTickInterval(1);
}

void Form1::createSaveOptionFrame()
{
    Frame2 = makeFrame(this, "Frame2", QStringLiteral("Save Option"), twips(120, 5145, 7800, 1815));
    Option1 = makeOption(Frame2, "Option1", QStringLiteral("Save results to this folder:"),
                         twips(240, 300, 3615, 255));
    Option1->setChecked(true);
    Frame3 = makeFrame(Frame2, "Frame3", QString(), twips(480, 510, 6840, 810));
    Text1 = new QLineEdit(Frame3);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(240, 300, 5670, 345));
    PushButton9 = makeButton(Frame3, "PushButton9", QStringLiteral("..."), twips(6000, 300, 600, 345));
    Option2 = makeOption(Frame2, "Option2", QStringLiteral("Save results in folder of original file"),
                         twips(240, 1410, 3615, 255));
}

void Form1::setTabOrder()
{
    // The keyboard order of the window's tab indexes; frames and the progress bar take no focus.
    const QList<QWidget *> order = {ListView1,   PushButton1, PushButton4, PushButton2,
                                    PushButton6, PushButton7, Slider1,     Text1,
                                    PushButton9, Option1,     Option2,     PushButton3};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    ListView1->setFocus();
}

void Form1::connectHandlers()
{
    const auto command = [this](QPushButton *pushButton, void (Form1::*handler)()) {
        connect(pushButton, &QPushButton::clicked, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    };
    command(PushButton1, &Form1::PushButton1_Click);
    command(PushButton2, &Form1::PushButton2_Click);
    command(PushButton3, &Form1::PushButton3_Click);
    command(PushButton4, &Form1::PushButton4_Click);
    command(PushButton6, &Form1::PushButton6_Click);
    command(PushButton7, &Form1::PushButton7_Click);
    command(PushButton9, &Form1::PushButton9_Click);
    new FileDropTarget(ListView1, [this](const QStringList &paths) { runCommand([&] { addPaths(paths); }); });
    connect(Option1, &QRadioButton::clicked, this, [this] {
        setOptionValue(Option1, true);
        OptionClick();
    });
    connect(Option2, &QRadioButton::clicked, this, [this] {
        setOptionValue(Option2, true);
        OptionClick();
    });
    // Escape anywhere in the window asks whether to stop a run; outside a run it does nothing.
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this,
            [this] { runCommand([this] { m_conversionRun->askToStop(); }); });
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Slider1, &QSlider::valueChanged, this, &Form1::Slider1_Change);
}

void Form1::runCommand(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const ShutdownRequested &) {
        // The window was closed in the middle of the command: it ends here, and so does the program.
    }
}

void Form1::PushButton1_Click()
{
    AddFiles::AddHeicFiles(m_context.shell, m_fileList, m_errorReport);
}

void Form1::createConversionRun()
{
    static const EmbeddedConverterResources embeddedResources;
    ConversionOptions options;
    options.option1Selected = [this] { return Option1->isChecked(); };
    options.option2Selected = [this] { return Option2->isChecked(); };
    options.outputFolder = [this] { return Text1->text(); };
    options.quality = [this] { return Slider1->value(); };
    options.jobs = [this] { return converterJobs(); };
    options.keepFileDate = [this] { return keepsFileDate(); };
    options.keepHdr = [this] { return keepsHdr(); };
    const ConverterResources &resources =
        m_context.converterResources ? *m_context.converterResources : embeddedResources;
    m_conversionRun = std::make_unique<ConversionRun>(ConversionContext{
        m_fileList, options, *ProgressBar1, m_pointer, m_context.shell, m_errorReport, resources});
}

int Form1::converterJobs() const
{
    if (m_context.jobs > 0)
        return m_context.jobs;
    // An absent or unreadable Jobs setting lets the run take one converter per core.
    try {
        return SettingsStore::toInteger(m_context.settings.ReadSetting(SettingKey::Jobs));
    } catch (const StepFailure &) {
        return 0;
    }
}

bool Form1::keepsFileDate() const
{
    return isSetOrUnreadable(SettingKey::KeepFileDate);
}

bool Form1::keepsHdr() const
{
    return isSetOrUnreadable(SettingKey::KeepHdr);
}

bool Form1::isSetOrUnreadable(SettingKey key) const
{
    // Unreadable text keeps what the setting's default ("True") keeps.
    try {
        return SettingsStore::toBoolean(m_context.settings.ReadSetting(key));
    } catch (const StepFailure &) {
        return true;
    }
}

void Form1::PushButton2_Click()
{
    m_conversionRun->start();
}

bool Form1::IsConverting() const
{
    return m_conversionRun->IsConverting();
}

void Form1::PushButton3_Click()
{
    ErrorTrap trap(m_errorReport, AppTexts::Location::Help);
    trap.step(100, [this] { m_context.shell.message(AppTexts::HelpMessage); });
}

void Form1::PushButton4_Click()
{
    FolderImport(m_context.shell, m_context.settings, m_fileList, m_pointer, m_errorReport).run();
}

void Form1::PushButton9_Click()
{
    OutputFolderBrowse(m_context.shell, m_context.settings, m_errorReport).run([this](const QString &text) {
        Text1->setText(text);
    });
}

void Form1::PushButton6_Click()
{
    ErrorTrap trap(m_errorReport, AppTexts::Location::ClearList);
    trap.step(100, [this] {
        if (!m_pointer.isWait())
            m_fileList.Clear();
    });
}

void Form1::PushButton7_Click()
{
    SampleFiles::LoadSampleFiles(m_fileList, m_context.applicationFolder, m_context.settings, m_context.shell,
                                 m_errorReport);
}

void Form1::setOptionValue(QRadioButton *option, bool selected)
{
    option->setChecked(selected);
    if (selected)
        (option == Option1 ? Option2 : Option1)->setChecked(false);
}

void Form1::OptionClick()
{
    m_context.settings.WriteSetting(SettingKey::Option1, SettingsStore::fromBoolean(Option1->isChecked()));
    m_context.settings.WriteSetting(SettingKey::Option2, SettingsStore::fromBoolean(Option2->isChecked()));
    Frame3->setEnabled(Option1->isChecked());
}

void Form1::Text1_Change()
{
    m_context.settings.WriteSetting(SettingKey::Text1, Text1->text());
}

void Form1::showQualityTitle()
{
    Frame1->setTitle(QStringLiteral("Output JPG image quality: %1%").arg(Slider1->value()));
}

void Form1::Slider1_Change()
{
    showQualityTitle();
    m_context.settings.WriteSetting(SettingKey::Slider1, QString::number(Slider1->value()));
}

void Form1::addPaths(const QStringList &paths)
{
    FileDrop::AddDroppedPaths(paths, m_fileList, m_errorReport);
}

int Form1::addOpenedPaths(const QStringList &paths)
{
    return FileDrop::AddOpenedPaths(paths, m_fileList, m_errorReport);
}

// Enter (Return or the keypad's Enter) clicks the focused push button, as it does on the window system the
// window comes from; Qt's buttons outside a dialog take only Space. A held key does not click again.
bool Form1::clickOnEnter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *pushButton = qobject_cast<QPushButton *>(watched);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (!pushButton || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        modifiers != Qt::NoModifier)
        return false;
    if (!key->isAutoRepeat())
        pushButton->click();
    return true;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (clickOnEnter(watched, event))
        return true;
    if (event->type() == QEvent::MouseMove) {
        // The window-wide pointer rule: the hand over push buttons, the arrow over the background, the
        // frames and the list; other controls leave the pointer as it is.
        // A move that a child control ignored reaches its container too: the container's rule applies only
        // where the pointer is over the container itself.
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (qobject_cast<QPushButton *>(widget))
            m_pointer.hover(MousePointer::Custom);
        else if (widget == ListView1->viewport())
            m_pointer.hover(MousePointer::Default);
        else if ((widget == this || widget == Frame1 || widget == Frame2 || widget == Frame3) &&
                 !widget->childAt(position))
            m_pointer.hover(MousePointer::Default);
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::showPointer(MousePointer value)
{
    switch (value) {
    case MousePointer::Wait:
        setCursor(Qt::WaitCursor);
        break;
    case MousePointer::Custom:
        setCursor(m_hasHandCursor ? m_handCursor : QCursor(Qt::ArrowCursor));
        break;
    case MousePointer::Default:
        unsetCursor();
        break;
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program at once, also in the middle of a long command; every setting
    // was saved when it changed.
    EventPump::requestShutdown();
    QWidget::closeEvent(event);
}
