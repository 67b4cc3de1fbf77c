#pragma once

#include <QString>

// The main window's own fixed texts: the product, the maker's pages, its messages, and where its trapped
// handlers report from.
namespace AppTexts {

inline const QString ProductName = QStringLiteral("Quillmoor");
inline const QString HomePage = QStringLiteral("https://tarnwick.example/");
inline const QString ContactPage = QStringLiteral("https://tarnwick.example/contact/");
inline const QString HelpMessage =
    QStringLiteral("Questions? Please contact Team Tarnwick at ") + ContactPage;

inline const QString SettingsNotSaved = QStringLiteral(
    "Your settings can't be saved (%1).\r\rQuillmoor keeps working with the choices you make now, "
    "but it will not remember them after it is closed.");
inline const QString SettingsDamaged =
    QStringLiteral("Part of your settings file could not be read.\r\rThe damaged file was kept as %1; "
                   "your settings are saved in a new one.");

// What the program says on its standard error when folders it was opened with held other files than
// HEIC/HEIF photos.
inline const QString OnePassedOver =
    QStringLiteral("quillmoor: 1 file in the folders given is no HEIC/HEIF photo and was not added\n");
inline const QString SomePassedOver =
    QStringLiteral("quillmoor: %1 files in the folders given are no HEIC/HEIF photos and were not added\n");

// Where each trapped handler of the window reports from.
namespace Location {
inline const QString Help = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton3_Click ");
inline const QString FormLoad = QStringLiteral("in QuillmoorApp2021/08/31.Form1.Form_Load ");
inline const QString ClearList = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton6_Click ");
inline const QString LoadSamples = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton7_Click ");
inline const QString BrowseOutputFolder =
    QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton9_Click ");
} // namespace Location

} // namespace AppTexts
