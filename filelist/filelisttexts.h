#pragma once

#include <QString>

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

} // namespace FileListTexts
