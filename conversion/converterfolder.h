#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

class RunFolder;

// What keeps every converter of a run inside the run's folder: its configuration, its temporary files and
// the coder modules it may load are all reached there, through the folder's descriptor.
namespace ConverterFolder {

// The subfolder holding the coder modules the converter may load.
inline const QString CodersFolderName = QStringLiteral("coders");

// The system's coder modules the converter may load, by name: JPEG (what it writes), PNM (the decoder's
// pixels), META (the colour profile, XMP and Exif it embeds) and the everyday picture formats a listed file
// that is no HEIF picture may have. Whatever else the system has (HEIC, AVIF, PDF, MSL, URL...) cannot be
// loaded at all: not even to find out a file's format.
QStringList coderModules();

// The policy with the run folder named as the converter's temporary folder, ahead of every other rule: a
// temporary path in another policy file could name a shared folder, and the first file to name it counts.
QByteArray policyFor(const RunFolder &folder, const QByteArray &policy);

// Makes the coder subfolder in the run folder: a link to each of the system's modules named above. Throws
// StepFailure when it cannot.
void provideCoders(const RunFolder &folder);

// The converter's environment: its configuration, temporary files (its own and any library's, TMPDIR) and
// coder modules, all from the run folder through the descriptor it inherits.
void setEnvironment(const RunFolder &folder, QProcessEnvironment &environment);

} // namespace ConverterFolder
