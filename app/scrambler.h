#pragma once

#include <QByteArray>
#include <QString>

// The light scrambling that keeps the recorded sample paths from being read at a glance in the settings
// file. It is no protection, only a disguise.
//
// The text is taken as its UTF-8 bytes, so that every path survives; each byte, a code from 1 to 255, is
// shifted by the key's byte at the same position (the key, also as UTF-8, repeats), wrapping by 255. The
// scrambled text holds one character per byte, each with its code from 1 to 255 (Latin-1). A text of plain
// ASCII thus becomes a text of the same length. There is no length limit.
//
// Every function here lets the window process its events while it works, so it may throw ShutdownRequested.

// The key the sample record is scrambled with.
inline const QString SampleRecordKey = QStringLiteral("marmoset");

QString ScrambleText(const QString &text, const QString &key);
// The same on 8-bit codes: each byte shifted up by the key byte at its position, a sum over 255 less 255.
QByteArray ScrambleBytes(const QByteArray &bytes, const QByteArray &key);
// Undoes ScrambleText with the same key. Characters outside Latin-1 count as "?"; bytes that do not form
// UTF-8 come back as U+FFFD.
QString UnscrambleText(const QString &text, const QString &key);
// Undoes ScrambleBytes: each byte shifted down, a difference below 1 plus 255.
QByteArray UnscrambleBytes(const QByteArray &bytes, const QByteArray &key);
