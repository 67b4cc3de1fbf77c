#pragma once

#include <QString>

// The texts the conversion shows on the progress bar and in its messages.
namespace ConversionTexts {

inline const QString IdleBarText = QStringLiteral("Progress Bar");
inline const QString ProcessingPrefix = QStringLiteral("Processing: ");
inline const QString PleaseWait = QStringLiteral("Please wait.. ");

inline const QString Done = QStringLiteral("Done.");
inline const QString NoFilesAdded = QStringLiteral("No files added.");
inline const QString FolderDoesNotExist =
    QStringLiteral("Folder does not exist. Please select another folder.");
// "N of M files could not be converted:"
inline const QString FailureHeading = QStringLiteral("%1 of %2 files could not be converted:");
// The last line of a long failure list: "and K more."
inline const QString MoreFailures = QStringLiteral("and %1 more.");
// Why a listed file that would be its own output is left alone.
inline const QString OutputIsOriginal = QStringLiteral("its JPEG would overwrite the original");

// Failure descriptions for the error report.
inline const QString ResourceNotFound = QStringLiteral("Resource with identifier '%1' not found");
inline const QString FolderNotPrivate = QStringLiteral("Path/File access error: %1 is not a private folder");

// Why a file failed when libheif does not even take it for a HEIF picture.
inline const QString NotHeifPicture = QStringLiteral("not a HEIF/HEIC picture");

} // namespace ConversionTexts
