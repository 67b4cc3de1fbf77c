#include "app/apptexts.h"
#include "conversion/conversionfailures.h"
#include "foundation/texts.h"
#include "platform/qtshell.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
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

// The lines the label shows its text in, broken as its word wrap breaks them at its width: each paragraph
// (the text between two line breaks) laid out on its own.
QStringList shownLines(const QLabel &label)
{
    QTextOption option;
    option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    QStringList lines;
    const QStringList paragraphs = label.text().split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, label.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label.contentsRect().width());
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}

// A closing message as a long run tells it: failures with long reasons (under both long and short names),
// and JPEGs saved under numbered names for each reason.
ConversionFailures longClosingMessage()
{
    ConversionFailures failures;
    const QString reason = QStringLiteral("the photo needs more memory than allowed: Security limit exceeded "
                                          "while reading the image data of its third tile");
    failures.add(1, QStringLiteral("/home/ann/Pictures/Holidays 2024/Brittany/100APPLE/IMG_0001.HEIC"),
                 reason);
    failures.add(2, QStringLiteral("/home/ann/Pictures/a.heic"), reason + reason);
    for (int i = 3; i <= 8; ++i)
        failures.addNumbered(i, QStringLiteral("/photos/10%1APPLE/IMG_0001.HEIC").arg(i),
                             QStringLiteral("/out/IMG_0001 (%1).jpg").arg(i), OutputNames::TakenBy::ThisRun);
    failures.addNumbered(9, QStringLiteral("/photos/a.HEIC"), QStringLiteral("/out/a (2).jpg"),
                         OutputNames::TakenBy::Folder);
    failures.addNumbered(10, QStringLiteral("/photos/b.HEIC"), QStringLiteral("/out/b (2).jpg"),
                         OutputNames::TakenBy::NewerFile);
    return failures;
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

    // The closing message wraps its lines inside its box, whatever their length: no line is wider than the
    // label, and the label lies inside the box. The details keep their text whole. Run here at the scale
    // and on the screen the test is started with; closingMessageFitsAtEveryScale starts it on others.
    void closingMessageFitsItsBox()
    {
        QtShell shell;
        shell.setAppTitle(QStringLiteral("Quillmoor"));
        const ConversionFailures failures = longClosingMessage();
        QStringList lines;
        QStringList tooWide;
        QString detailsShown;
        showAndAct(shell, failures.doneMessage(10), failures.details(), [&](QMessageBox &box) {
            const auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            const auto *detailsText = box.findChild<QTextEdit *>();
            if (!label || !detailsText)
                return;
            detailsShown = detailsText->toPlainText();
            const int width = label->contentsRect().width();
            const QFontMetricsF metrics(label->font());
            lines = shownLines(*label);
            for (const QString &line : std::as_const(lines)) {
                if (metrics.horizontalAdvance(line.trimmed()) > width)
                    tooWide.append(line);
            }
            if (!box.contentsRect().contains(label->geometry()))
                tooWide.append(QStringLiteral("the label reaches out of the box"));
        });
        QVERIFY(lines.size() > 1);
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(QLatin1Char('|'))));
        QCOMPARE(detailsShown, failures.details());
    }

    // The same message on a desktop's screen and on a small one, at the normal scale and at twice it.
    void closingMessageFitsAtEveryScale_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("desktop, 1x") << QSize(1920, 1080) << QStringLiteral("1");
        QTest::newRow("desktop, 2x") << QSize(1920, 1080) << QStringLiteral("2");
        QTest::newRow("laptop, 1.5x") << QSize(1366, 768) << QStringLiteral("1.5");
        QTest::newRow("small screen, 2x") << QSize(800, 600) << QStringLiteral("2");
    }

    void closingMessageFitsAtEveryScale()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QTemporaryDir sandbox;
        const QString screens = sandbox.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "one", "x": 0, "y": 0, "width": %1, "height": %2,
                                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
        file.close();
        QProcess test;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + screens);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        test.setProcessEnvironment(environment);
        test.setProcessChannelMode(QProcess::MergedChannels);
        test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("closingMessageFitsItsBox")});
        QVERIFY(test.waitForFinished(60000));
        const QByteArray output = test.readAll();
        QVERIFY2(test.exitStatus() == QProcess::NormalExit && test.exitCode() == 0, output.constData());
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
        const QString message = QStringLiteral("Done.\r\r1 of 1 file could not be converted:\rIMG_0001.HEIC");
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
