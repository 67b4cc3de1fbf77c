#pragma once

#include <QCursor>
#include <QString>

// Loads a Windows cursor (.cur) or icon (.ico) file as a pointer, with the hotspot a cursor file names
// (an icon's is its centre). Throws StepFailure ("Invalid picture") when the file holds no picture.
QCursor loadCursorFile(const QString &path);
