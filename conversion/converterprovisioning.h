#pragma once

#include <QByteArray>
#include <QString>

// The converter and its delegate file as files that can be run: written from the embedded resources into
// the converter folder at the start of a run, deleted after its last file.
namespace ConverterProvisioning {

// Resource numbers: the 32-bit pair is 103 with 105, the 64-bit pair 104 with 106.
constexpr int Converter32 = 103;
constexpr int Converter64 = 104;
constexpr int Delegates32 = 105;
constexpr int Delegates64 = 106;

inline const QString ConverterFileName = QStringLiteral("convert.exe");
inline const QString DelegatesFileName = QStringLiteral("delegates.xml");

// "64" on a 64-bit system; any other value selects the 32-bit pair.
QString SystemBitness();

// The converter folder, read afresh at every call: TEMP when it is set and not empty; otherwise a folder of
// this user's own (XDG_RUNTIME_DIR, or "quillmoor-<uid>" in the system's temporary folder). Not created here.
QString ConverterFolder();
// The converter folder, the separator and the file name, as the command line names them.
QString ConverterPath();
QString DelegatesPath();

// Makes the private converter folder when it is the one in use and checks that it belongs to this user
// and nobody else can enter it; throws StepFailure otherwise.
void PrepareConverterFolder();

// True when the file can be used as found: a regular file (not a link) of this user that nobody else may
// write, executable by its owner when asked, and holding exactly the bytes.
bool IsReusable(const QString &path, const QByteArray &bytes, bool executable);

// Leaves a reusable file as it is; replaces anything else at the path (a foreign file, a link) with a new
// file of the bytes, private to this user. Throws StepFailure when the file cannot be placed; nothing that
// was found there may then be run.
void PlaceFile(const QByteArray &bytes, const QString &path, bool executable);

} // namespace ConverterProvisioning
