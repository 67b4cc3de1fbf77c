#pragma once

#include <QString>

// The converter and its delegate file as the program carries them: embedded resources, written into each
// run's own converter folder (see RunFolder) before its first file.
namespace ConverterProvisioning {

// Resource numbers: the 32-bit pair is 103 with 105, the 64-bit pair 104 with 106.
constexpr int Converter32 = 103;
constexpr int Converter64 = 104;
constexpr int Delegates32 = 105;
constexpr int Delegates64 = 106;
// The converter's policy: the system's security rules, with size limits that fit large phone photos.
constexpr int ConverterPolicy = 107;

inline const QString ConverterFileName = QStringLiteral("convert.exe");
inline const QString DelegatesFileName = QStringLiteral("delegates.xml");
inline const QString PolicyFileName = QStringLiteral("policy.xml");

// "64" on a 64-bit system; any other value selects the 32-bit pair.
QString SystemBitness();

} // namespace ConverterProvisioning
