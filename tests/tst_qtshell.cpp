#include "app/apptexts.h"
#include "foundation/texts.h"
#include "platform/qtshell.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>

#include <functional>

namespace {

// Shows a message through the program's shell, with a real message box, and acts on the box while it is
// open (it is modal: the test acts from inside its loop). True when the box was still open after `act`; the
// test then closes it.
bool showAndAct(QtShell &shell, const QString &text, const QString &details,
                const std::function<void(QMessageBox &)> &act)
{
    bool leftOpen = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            qFatal("no message box shows");
        act(*box);
        if (box->isVisible()) {
            leftOpen = true;
            box->done(QMessageBox::Ok);
        }
    });
    shell.showMessage(text, QString(), Shell::Icon::None, details);
    return leftOpen;
}

// The lines the label shows its text in, broken as its word wrap breaks them at its width.
QStringList shownLines(const QLabel &label)
{
    const QString text = label.text();
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QPushButton *detailsButton(QMessageBox &box)
{
    const QList<QPushButton *> buttons = box.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button != box.button(QMessageBox::Ok))
            return button;
    }
    return nullptr;
}

} // namespace

class TestQtShell : public QObject
{
    Q_OBJECT

private slots:
    // The box's word wrap would break a web address after "https://"; the line that holds an address is
    // shown whole, and the box still fits on the screen.
    void addressesStayOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("help") << AppTexts::HelpMessage << AppTexts::ContactPage;
        QTest::newRow("error report")
            << QStringLiteral("File not found\r\nin QuillmoorApp2021/08/31.Form1.PushButton2_Click at line "
                              "154\r\r") +
                   Texts::SupportLine
            << Texts::SupportEmail;
    }

    void addressesStayOnOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QtShell shell;
        shell.setAppTitle(QStringLiteral("Quillmoor"));
        QStringList lines;
        int boxWidth = 0;
        int screenWidth = 0;
        showAndAct(shell, text, QString(), [&](QMessageBox &box) {
            const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            if (label)
                lines = shownLines(*label);
            boxWidth = box.frameGeometry().width();
            screenWidth = box.screen()->availableGeometry().width();
        });
        QVERIFY(!lines.isEmpty());
        bool found = false;
        for (const QString &line : std::as_const(lines))
            found = found || line.contains(address);
        QVERIFY2(found, qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(boxWidth <= screenWidth);
    }

    // The details hold what they were given (not the message again). Return closes the box once the details
    // are shown: after the Show Details button was clicked, and in the details text itself.
    void returnClosesTheBoxWithItsDetailsShown_data()
    {
        QTest::addColumn<bool>("inDetailsText");
        QTest::newRow("focus after showing the details") << false;
        QTest::newRow("in the details text") << true;
    }

    void returnClosesTheBoxWithItsDetailsShown()
    {
        QFETCH(bool, inDetailsText);
        QtShell shell;
        const QString message =
            QStringLiteral("Done.\r\r1 of 1 files could not be converted:\rIMG_0001.HEIC");
        const QString details = QStringLiteral("Could not be converted:\n/photos/100APPLE/IMG_0001.HEIC");
        QString detailsShown;
        bool detailsVisible = false;
        const bool leftOpen = showAndAct(shell, message, details, [&](QMessageBox &box) {
            QPushButton *showDetails = detailsButton(box);
            auto *detailsText = box.findChild<QTextEdit *>();
            if (!showDetails || !detailsText)
                return;
            QApplication::setActiveWindow(&box);
            if (!QTest::qWaitForWindowActive(&box))
                return;
            QTest::mouseClick(showDetails, Qt::LeftButton);
            detailsVisible = detailsText->isVisible();
            detailsShown = detailsText->toPlainText();
            if (inDetailsText) {
                QTest::mouseClick(detailsText->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
                QTest::keyClick(detailsText, Qt::Key_Return);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        });
        QVERIFY(detailsVisible);
        QCOMPARE(detailsShown, details);
        QVERIFY(!leftOpen);
    }
};

QTEST_MAIN(TestQtShell)
#include "tst_qtshell.moc"
