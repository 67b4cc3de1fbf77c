#pragma once

#include <QString>
#include <QStringList>

// The fixed texts of the file list's commands and of the folder picker.
namespace FileListTexts {

inline const QString ExtensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
// The folder picker's title line, for every command that asks for a folder.
inline const QString SelectFolderTitle = QStringLiteral("Please select folder:");
// The pattern of a folder import: this prefix, then the extension exactly as the user typed it.
inline const QString ExtensionPatternPrefix = QStringLiteral("*.");
// A dropped folder contributes every file of its tree.
inline const QString EveryFile = QStringLiteral("*.*");
// A folder the program is opened with contributes the files of these extensions (in any letter case).
inline const QStringList PhotoExtensions = {QStringLiteral("heic"), QStringLiteral("heif"),
                                            QStringLiteral("hif")};

// Where the file list's trapped handlers report from.
namespace Location {
inline const QString AddFiles = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton1_Click ");
inline const QString AddFolder = QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton4_Click ");
inline const QString FolderScan = QStringLiteral("in Brenlow2021/08/31.AddFolder.GetSubDirectories2016 ");
} // namespace Location

} // namespace FileListTexts
