#pragma once

#include <QString>

// The texts the conversion shows on the progress bar and in its messages.
namespace ConversionTexts {

// Where Start Converting reports a failed step from.
inline const QString StartConvertingLocation =
    QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton2_Click ");

inline const QString IdleBarText = QStringLiteral("Progress Bar");
inline const QString ProcessingPrefix = QStringLiteral("Processing: ");
inline const QString PleaseWait = QStringLiteral("Please wait.. ");

inline const QString Done = QStringLiteral("Done.");
inline const QString NoFilesAdded = QStringLiteral("No files added.");
inline const QString FolderDoesNotExist =
    QStringLiteral("Folder does not exist. Please select another folder.");
// "N of M files could not be converted:"; with one file in the run, "1 of 1 file...".
inline const QString FailureHeadingOfOne = QStringLiteral("1 of 1 file could not be converted:");
inline const QString FailureHeading = QStringLiteral("%1 of %2 files could not be converted:");
// The last line of a long failure list: "and K more."
inline const QString MoreFailures = QStringLiteral("and %1 more.");
// A failing photo's line where another failing photo has the same name: "IMG_0001.HEIC (in
// /photos/100APPLE)".
inline const QString NameInFolder = QStringLiteral("%1 (in %2)");
// The closing message's lines for JPEGs that got a numbered name ("IMG_0001 (2).jpg"), one for each thing
// that held the plain name: a JPEG of this run, a folder, a file saved there meanwhile.
inline const QString OneRenamed =
    QStringLiteral("1 file was saved under a numbered name, as another photo of this run had the same name.");
inline const QString SomeRenamed = QStringLiteral(
    "%1 files were saved under a numbered name, as other photos of this run had the same names.");
inline const QString OneRenamedForFolder =
    QStringLiteral("1 file was saved under a numbered name, as its name was already taken by a folder.");
inline const QString SomeRenamedForFolders = QStringLiteral(
    "%1 files were saved under a numbered name, as their names were already taken by folders.");
inline const QString OneRenamedForNewerFile = QStringLiteral(
    "1 file was saved under a numbered name, as its name was already taken by a file saved there meanwhile.");
inline const QString SomeRenamedForNewerFiles =
    QStringLiteral("%1 files were saved under a numbered name, as their names were already taken by files "
                   "saved there meanwhile.");
// The closing message's line for the items a stopped run did not start.
inline const QString OneNotConverted = QStringLiteral("1 file was not converted, as the run was stopped.");
inline const QString SomeNotConverted =
    QStringLiteral("%1 files were not converted, as the run was stopped.");

// The closing message's details: the failing photos by their full paths, then the numbered JPEGs.
inline const QString FailedDetailsHeading = QStringLiteral("Could not be converted:");
inline const QString NumberedDetailsHeading = QStringLiteral("Saved under a numbered name:");
inline const QString StoppedDetailsHeading = QStringLiteral("Not converted, as the run was stopped:");

// Escape during a run asks this (Yes / No).
inline const QString StopQuestion =
    QStringLiteral("Stop converting? The photos under way are finished first.");
// "/photos/101APPLE/IMG_0001.HEIC: saved as /out/IMG_0001 (2).jpg"
inline const QString NumberedDetail = QStringLiteral("%1: saved as %2");
// Then the converted files that hold several pictures (bursts, collections, stereo pairs):
// "/photos/IMG_0042.HEIC: 1 of 5 pictures converted (the file's main picture)"
inline const QString SeveralPicturesHeading = QStringLiteral("Files of several pictures:");
inline const QString SeveralPicturesDetail =
    QStringLiteral("%1: 1 of %2 pictures converted (the file's main picture)");

// Why an item gave no JPEG.
inline const QString OutputIsOriginal = QStringLiteral("its JPEG would overwrite the original");
inline const QString NotARegularFile = QStringLiteral("not a regular file");
inline const QString EmptyFile = QStringLiteral("the file is empty");
inline const QString OutputEmpty = QStringLiteral("the converter wrote an empty file");
inline const QString OutputIncomplete = QStringLiteral("the converter left an incomplete JPEG");
inline const QString OutputReplaced = QStringLiteral("the new JPEG was replaced by another file");

// Failure descriptions for the error report.
inline const QString ResourceNotFound = QStringLiteral("Resource with identifier '%1' not found");
inline const QString FolderNotPrivate = QStringLiteral("Path/File access error: %1 is not a private folder");
// No base folder could hold the converter's private folder: "<base> (<why>)", joined by ", ".
inline const QString NoPrivateFolder =
    QStringLiteral("Path/File access error: no private folder for the converter can be made in %1");

// Why a folder is not fit to hold a run's folder (each names the folder at fault).
inline const QString FolderMissing = QStringLiteral("%1 does not exist");
inline const QString NotAFolder = QStringLiteral("%1 is not a folder");
inline const QString FolderOpenToOthers = QStringLiteral("other users can rename files in %1");
inline const QString FolderOfAnotherUser = QStringLiteral("%1 belongs to another user");

// Why a JPEG could not be written or put in place.
inline const QString DiskFull = QStringLiteral("the disk is full");
inline const QString NoNameLeft = QStringLiteral("no free name is left for its JPEG");

// Why a file failed when libheif does not even take it for a HEIF picture.
inline const QString NotHeifPicture = QStringLiteral("not a HEIF/HEIC picture");
// What the converter says when it read no picture at all.
inline const QString NoImagesDefined = QStringLiteral("no images defined");
// What it says of a picture whose format it has no coder for (HEIF among them: only the decoder reads it).
inline const QString NoDecodeDelegate = QStringLiteral("no decode delegate for this image format");

// Why a photo's decoder or converter gave no JPEG.
inline const QString DecoderNotStarted = QStringLiteral("the photo decoder could not be started: %1");
inline const QString DecoderStopped = QStringLiteral("the photo could not be read: the decoder stopped (%1)");
inline const QString DecoderTooSlow =
    QStringLiteral("the photo could not be read: the decoder took too long");
inline const QString DecoderLimit = QStringLiteral("the photo needs more memory than allowed");
inline const QString DecoderFailed =
    QStringLiteral("the photo could not be read: the decoder failed (exit code %1)");
inline const QString DecoderSaidNothing =
    QStringLiteral("the photo could not be read: the decoder ended without reading it");
inline const QString ConverterStopped = QStringLiteral("the converter stopped (signal %1)");
inline const QString ConverterTooSlow = QStringLiteral("the converter took too long");
inline const QString ConverterNotStarted = QStringLiteral("the converter could not be started: %1");
inline const QString ConverterFailed = QStringLiteral("the converter failed (exit code %1)");
inline const QString PhotoNotOpened = QStringLiteral("the photo could not be opened: %1");

// Why a photo's gain map was not kept (the JPEG then holds the SDR picture alone): "HDR not kept: ...".
inline const QString HdrNotKept = QStringLiteral("HDR not kept: %1");
inline const QString JpegNoStart = QStringLiteral("the JPEG does not begin with a start marker");
inline const QString JpegCut = QStringLiteral("the JPEG is cut short");
inline const QString JpegBadMarker = QStringLiteral("the JPEG has no segment marker at byte %1");
inline const QString JpegAlreadyMultiPicture =
    QStringLiteral("the JPEG already has a gain map or a picture index");
inline const QString XmpNotExpected = QStringLiteral("the photo's XMP is not as expected");
inline const QString XmpTooLarge = QStringLiteral("the photo's XMP is too large for one JPEG segment");
inline const QString GainMapNotEncoded = QStringLiteral("the gain map could not be encoded: %1");
inline const QString GainMapNotRead = QStringLiteral("the gain map could not be read");

} // namespace ConversionTexts
