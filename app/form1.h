#pragma once

#include "filelist/filelist.h"
#include "foundation/errortrap.h"
#include "foundation/windowpointer.h"

#include <QCursor>
#include <QWidget>

#include <functional>
#include <memory>

enum class SettingKey;

class ConversionRun;
class ConverterResources;
class ListReorder;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStyle;
class QTreeView;
class SettingsStore;
class Shell;
class TextProgressBar;

// What the main window needs from outside: the dialogs, the settings store, and the folder whose optional
// files (skin, cursors, samples) it looks for.
struct Form1Context
{
    Shell &shell;
    SettingsStore &settings;
    QString applicationFolder;
    // Where the converter files come from; none means the program's own embedded ones.
    const ConverterResources *converterResources = nullptr;
    // Converters at once as the command line asks (--jobs); 0 leaves it to the settings key Jobs.
    int jobs = 0;
};

// The main window. Its controls keep the names they have on the window; its commands reach the program's
// logic through the file list, the settings store and the shell. Which control runs which command:
//   PushButton1  Add HEIC File(s)                  AddFiles::AddHeicFiles (filelist/addfiles)
//   PushButton2  Start Converting                  ConversionRun::start (conversion/conversionrun)
//   PushButton3  Help                              the Help message, here
//   PushButton4  Add All HEIC File(s) In Folder    FolderImport::run (filelist/folderimport)
//   PushButton6  Clear List                        FileList::Clear, here
//   PushButton7  Load Sample/Example Files         LoadSampleFiles (app/samplefiles)
//   PushButton9  browse for the output folder      OutputFolderBrowse::run (app/outputfolderbrowse)
//   ListView1    drops, Delete and double-click,   AddDroppedPaths (filelist/filedrop), ListRemoval,
//                dragging an item                  ListReorder (filelist/)
//   Option1, Option2, Text1, Slider1               written to the settings store at every change, here
//   Escape       stop a run (asks first)           ConversionRun::askToStop (conversion/conversionrun)
class Form1 : public QWidget
{
    Q_OBJECT

public:
    explicit Form1(Form1Context context, QWidget *parent = nullptr);
    ~Form1() override;

    // The load sequence: skin, cursor, home page, sample record, titles, list column, restored options.
    void Form_Load();

    void PushButton1_Click(); // Add HEIC File(s)
    void PushButton2_Click(); // Start Converting
    void PushButton3_Click(); // Help
    void PushButton4_Click(); // Add All HEIC File(s) In Folder
    void PushButton6_Click(); // Clear List
    void PushButton7_Click(); // Load Sample/Example Files
    void PushButton9_Click(); // browse for the output folder
    void OptionClick();       // either option button
    void Text1_Change();
    void Slider1_Change();

    // Adds paths as a drop onto the list adds them: files unchanged, folders with every file of their tree.
    void addPaths(const QStringList &paths);
    // Adds the paths the program was opened with: files unchanged, folders with the HEIC/HEIF photos of
    // their tree; how many other files those folders held.
    int addOpenedPaths(const QStringList &paths);

    FileList &fileList() { return m_fileList; }
    WindowPointer &pointer() { return m_pointer; }
    ErrorReport &errorReport() { return m_errorReport; }
    ListReorder &listReorder() { return *m_listReorder; }
    ConversionRun &conversionRun() { return *m_conversionRun; }
    bool IsConverting() const;
    // The picture of the custom pointer, when the hand cursor file was loaded.
    const QCursor *customPointerPicture() const { return m_hasHandCursor ? &m_handCursor : nullptr; }

    // Draws the number from 0 up to 1 that decides the home-page visit; seeded from the time of day.
    std::function<double()> randomDraw;

    // Selects or clears one option button; selecting one clears the other.
    void setOptionValue(QRadioButton *option, bool selected);

    // The controls, by their names on the window.
    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton6 = nullptr;
    QPushButton *PushButton7 = nullptr;
    QPushButton *PushButton9 = nullptr;
    QTreeView *ListView1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QSlider *Slider1 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QLineEdit *Text1 = nullptr;
    TextProgressBar *ProgressBar1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, QRect place);
    QGroupBox *makeFrame(QWidget *parent, const char *name, const QString &caption, QRect place);
    static QRadioButton *makeOption(QWidget *parent, const char *name, const QString &caption, QRect place);
    void createControls();
    void createListView();
    void createQualityFrame();
    void createSaveOptionFrame();
    // The window and the controls that show its background: white until a skin gives them the button face.
    QList<QWidget *> plainBackgroundWidgets();
    void setPlainBackground(const QColor &colour);
    // The frames drawn as plain lines with nothing inside (the plain look), or as the style draws them.
    void setPlainFrames(bool plain);
    void setTabOrder();
    void connectHandlers();
    void createConversionRun();
    void showQualityTitle();
    int converterJobs() const;
    bool keepsFileDate() const;
    bool keepsHdr() const;
    bool isSetOrUnreadable(SettingKey key) const;
    void showPointer(MousePointer value);
    bool clickOnEnter(QObject *watched, QEvent *event);

    // Load steps.
    void ApplySkin();
    void LoadHandCursor();
    void OpenHomePageAtRandom();
    void SetAppTitle();
    void RestoreOptions(ErrorTrap &trap);

    // Runs a command handler; closing the window in the middle of it ends it there.
    void runCommand(const std::function<void()> &handler);

    Form1Context m_context;
    FileList m_fileList;
    WindowPointer m_pointer;
    ErrorReport m_errorReport;
    QCursor m_handCursor;
    bool m_hasHandCursor = false;
    QStyle *m_plainFrameStyle = nullptr;
    ListReorder *m_listReorder = nullptr;
    std::unique_ptr<ConversionRun> m_conversionRun;
};

// The application title made from a product name: cut before the last space, again while longer than 40
// characters. A name without a space is its own title.
QString AppTitleFromProductName(const QString &productName);
