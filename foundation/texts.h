#pragma once

#include <QString>

// The fixed texts that several parts of the program share: the maker, the error report's caption and
// support line, and the descriptions of the failures the program raises itself. Each module keeps its own
// texts (its messages and the location texts of its handlers) in a header of its own.
namespace Texts {

inline const QString MakerName = QStringLiteral("Tarnwick");
inline const QString SupportEmail = QStringLiteral("support@tarnwick.example");

inline const QString ErrorReportCaption = QStringLiteral("Application Error");
inline const QString SupportLine =
    QStringLiteral("Please email screenshot of this message to ") + SupportEmail;

// Descriptions of failures that the program raises itself, in the words users know from such reports.
namespace Failure {
inline const QString TypeMismatch = QStringLiteral("Type mismatch");
inline const QString InvalidPropertyValue = QStringLiteral("Invalid property value");
inline const QString Overflow = QStringLiteral("Overflow");
inline const QString InvalidPicture = QStringLiteral("Invalid picture");
inline const QString InvalidArgument = QStringLiteral("Invalid procedure call or argument");
} // namespace Failure

} // namespace Texts
