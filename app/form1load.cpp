// The main window's load sequence and the pieces of its look.
#include "app/apptexts.h"
#include "app/form1.h"
#include "app/samplefiles.h"
#include "app/twips.h"
#include "foundation/cursorfile.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsstore.h"
#include "foundation/texts.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTreeView>

namespace {

// The optional files of the window's look, beside the executable.
const QString SkinFile = QStringLiteral("x/o.cjs");
const QString HandCursorFile = QStringLiteral("HAND-M.CUR");

QString besideProgram(const QString &folder, const QString &relativePath)
{
    return QDir(folder).filePath(relativePath);
}

// One icon holding six sizes from the resources; Qt picks the size closest to each place the icon
// is shown.
QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillmoor-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

// Each step runs through one trap with its own numeric label, which the error report names. The
// order is fixed: skin, cursor, the random home page, the sample record, title and icon, list
// column, output folder, and finally the restored options.
void Form1::Form_Load()
{
    ErrorTrap trap(m_errorReport, AppTexts::Location::FormLoad);
    trap.step(100, [this] { ApplySkin(); });
    const QString handCursor = besideProgram(m_context.applicationFolder, HandCursorFile);
    // The cursor is loaded only when its file exists, so a missing cursor file is never reported.
    if (trap.test(102, [&] { return PathExists(handCursor); }))
        trap.step(104, [this] { LoadHandCursor(); });
    trap.step(106, [this] { OpenHomePageAtRandom(); });
    // The sample record is made while none exists; a second try follows a recording that failed or found
    // no files.
    const auto noSampleRecord = [this] {
        return m_context.settings.ReadSetting(SettingKey::Snapshot, QString()).isEmpty();
    };
    const auto recordSamples = [this] {
        SampleFiles::RecordSampleFiles(m_context.applicationFolder, m_context.settings);
    };
    // Each pass checks the setting again, so once the first pass stores non-empty text the second
    // pass does nothing.
    for (const int label : {108, 128}) {
        if (trap.test(label, noSampleRecord))
            trap.step(label, recordSamples);
    }
    // If any of these three calls throws, the calls after it within this step do not run.
    trap.step(130, [this] {
        setWindowTitle(AppTexts::ProductName);
        setWindowIcon(applicationIcon());
        SetAppTitle();
    });
    trap.step(132, [this] { m_fileList.setColumnHeader(QStringLiteral("HEIC File(s)")); });
    // 7000 twips divided by 15 is 466.67, which rounds to a 467-pixel first column.
    trap.step(134, [this] { ListView1->header()->resizeSection(0, twipsToPixels(7000)); });
    trap.step(136, [this] {
        // Uses the stored Text1 value, or the desktop folder when none is stored.
        Text1->setText(m_context.settings.ReadSetting(SettingKey::Text1, GetDesktopFolder()));
    });
    // The options share this trap, so their labels continue the sequence under the form-load
    // location.
    RestoreOptions(trap);
}

void Form1::RestoreOptions(ErrorTrap &trap)
{
    SettingsStore &settings = m_context.settings;
    trap.step(138, [&] {
        const int quality = SettingsStore::toInteger(settings.ReadSetting(SettingKey::Slider1));
        // The slider accepts only its own range; a stored value outside it fails the step.
        if (quality < Slider1->minimum() || quality > Slider1->maximum())
            throw StepFailure(Texts::Failure::InvalidPropertyValue);
        Slider1->setValue(quality);
    });
    // Runs after the slider step, so the title shows the restored value.
    trap.step(140, [this] { showQualityTitle(); });
    trap.step(142, [&] {
        setOptionValue(Option1, SettingsStore::toBoolean(settings.ReadSetting(SettingKey::Option1)));
    });
    trap.step(144, [&] {
        setOptionValue(Option2, SettingsStore::toBoolean(settings.ReadSetting(SettingKey::Option2)));
    });
    // Reads the checkbox rather than the setting, so Frame3's state matches whatever the option
    // step left.
    if (trap.test(146, [this] { return Option1->isChecked(); }))
        trap.step(148, [this] { Frame3->setEnabled(true); });
    else
        trap.step(150, [this] { Frame3->setEnabled(false); });
}

void Form1::ApplySkin()
{
    const QString skinFile = besideProgram(m_context.applicationFolder, SkinFile);
    // Without the skin file the window keeps its default colours, frames and style sheet.
    if (!QFileInfo(skinFile).isFile())
        return;
    // The button-face colour for the window and the controls that showed white, then the skin itself.
    setPlainBackground(palette().color(QPalette::Button));
    setPlainFrames(false);
    QFile skin(skinFile);
    if (!skin.open(QIODevice::ReadOnly))
        throw StepFailure(skin.errorString());
    setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void Form1::LoadHandCursor()
{
    m_handCursor = loadCursorFile(besideProgram(m_context.applicationFolder, HandCursorFile));
    // Set only after loadCursorFile returns, so a throw there leaves the flag as it was.
    m_hasHandCursor = true;
    // If the custom pointer was chosen before the cursor loaded, it is shown again so the loaded
    // cursor appears.
    if (m_pointer.value() == MousePointer::Custom)
        showPointer(MousePointer::Custom);
}

void Form1::OpenHomePageAtRandom()
{
    // A draw of 0.065 gives int(6.5)+1 = 7 and opens the home page; the diagnostic's draw of 0.0
    // gives 1 and never does. With draws spread evenly over [0, 1), the page opens on about one
    // start in a hundred.
    const int n = int(randomDraw() * 100) + 1;
    if (n == 7)
        m_context.shell.openUrl(AppTexts::HomePage);
}

void Form1::SetAppTitle()
{
    m_context.shell.setAppTitle(AppTitleFromProductName(AppTexts::ProductName));
}

QList<QWidget *> Form1::plainBackgroundWidgets()
{
    return {this, Frame1, Frame2, Frame3, Option1, Option2};
}

void Form1::setPlainBackground(const QColor &colour)
{
    for (QWidget *widget : plainBackgroundWidgets()) {
        QPalette palette = widget->palette();
        // Only the Window role changes, in each widget's own palette copy.
        palette.setColor(QPalette::Window, colour);
        widget->setPalette(palette);
    }
}

void Form1::setPlainFrames(bool plain)
{
    // True gives all three frames m_plainFrameStyle; false gives them a null style instead.
    for (QGroupBox *frame : {Frame1, Frame2, Frame3})
        frame->setStyle(plain ? m_plainFrameStyle : nullptr);
}

QString AppTitleFromProductName(const QString &productName)
{
    QString title = productName;
    // The do-while always drops the last word once if there is a space. "A B C" becomes "A B",
    // then stops because it is within 40 characters. A name with no space is returned whole, and
    // words keep being dropped while the title is longer than 40.
    do {
        const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
        if (space < 0)
            break;
        title.truncate(space);
    } while (title.size() > 40);
    return title;
}
