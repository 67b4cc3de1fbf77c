#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A JPEG cut into its header segments (every marker segment before the first scan, each with its length
// checked) and the rest (from the first scan's marker to the end-of-picture marker, kept as it is).
struct JpegSegments
{
    struct Segment
    {
        quint8 marker = 0;  // the byte after FF: E0 for APP0, DB for DQT...
        QByteArray payload; // the bytes after the length field
    };

    QList<Segment> segments;
    QByteArray rest;

    // Cuts the JPEG; false, with why in *error, when it is not one: no SOI, a marker where none may be,
    // a length that runs past the end, no scan, or no end-of-picture marker at the end.
    bool parse(const QByteArray &jpeg, QString *error);
    // The JPEG again, its segments as they are now.
    QByteArray bytes() const;

    // The segment as a JPEG would hold it: FF, its marker, its length, its payload; empty when it is too
    // large for one segment.
    static QByteArray segmentBytes(quint8 marker, const QByteArray &payload);
    // Whether an APPn segment's payload begins with the given name (its zero included when it has one).
    static bool isApp(const Segment &segment, quint8 marker, const QByteArray &name);
};
