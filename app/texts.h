#pragma once

#include <QString>

// The program's fixed texts shared by every module: product, maker, captions, the report's support line
// and the location texts of the trapped handlers.
namespace Texts {

inline const QString ProductName = QStringLiteral("Quillmoor");
inline const QString MakerName = QStringLiteral("Tarnwick");
inline const QString HomePage = QStringLiteral("https://tarnwick.example/");
inline const QString ContactPage = QStringLiteral("https://tarnwick.example/contact/");
inline const QString SupportEmail = QStringLiteral("support@tarnwick.example");

inline const QString ErrorReportCaption = QStringLiteral("Application Error");
inline const QString SupportLine =
    QStringLiteral("Please email screenshot of this message to ") + SupportEmail;
inline const QString HelpMessage =
    QStringLiteral("Questions? Please contact Team Tarnwick at ") + ContactPage;

inline const QString SettingsNotSaved = QStringLiteral(
    "Your settings can't be saved (%1).\r\rQuillmoor keeps working with the choices you make now, "
    "but it will not remember them after it is closed.");
inline const QString SettingsDamaged =
    QStringLiteral("Part of your settings file could not be read.\r\rThe damaged file was kept as %1; "
                   "your settings are saved in a new one.");

// Where each trapped handler reports from.
namespace Location {
inline const QString AddFiles = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton1_Click ");
inline const QString StartConverting = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton2_Click ");
inline const QString Help = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton3_Click ");
inline const QString AddFolder = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton4_Click ");
inline const QString FormLoad = QStringLiteral("in QuillmoorApp2021/08/31.Form1.Form_Load ");
inline const QString ClearList = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton6_Click ");
inline const QString LoadSamples = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton7_Click ");
inline const QString BrowseOutputFolder =
    QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton9_Click ");
inline const QString FolderScan = QStringLiteral("in Brenlow2021/08/31.AddFolder.GetSubDirectories2016 ");
} // namespace Location

// Descriptions of failures that the program raises itself, in the words users know from such reports.
namespace Failure {
inline const QString TypeMismatch = QStringLiteral("Type mismatch");
inline const QString InvalidPropertyValue = QStringLiteral("Invalid property value");
inline const QString Overflow = QStringLiteral("Overflow");
inline const QString InvalidPicture = QStringLiteral("Invalid picture");
inline const QString InvalidArgument = QStringLiteral("Invalid procedure call or argument");
} // namespace Failure

} // namespace Texts
