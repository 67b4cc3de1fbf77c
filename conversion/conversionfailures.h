#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What one run has to tell at its end: the items that gave no JPEG, and the JPEGs saved under a numbered
// name. It makes the closing message and the details shown below it.
class ConversionFailures
{
public:
    // A list item that gave no JPEG: its full path and the reason (empty when none is known). Any order;
    // named in list order.
    void add(int item, const QString &inputPath, const QString &reason);
    // A JPEG saved under a numbered name ("IMG_0001 (2).jpg") because this run had already written one of
    // the plain name.
    void addNumbered(int item, const QString &inputPath, const QString &outputPath);
    // A JPEG saved with a note for the details ("HDR not kept: ...").
    void addNote(int item, const QString &inputPath, const QString &note);

    // "Done." when nothing failed; otherwise "Done.", an empty line, "N of M files could not be converted:"
    // and one line per file, its name and reason (at most ten, then "and K more."); failing photos of the
    // same name also name their folders. The numbered JPEGs are told after that.
    QString doneMessage(int itemCount) const;
    // For the message's details, without repeating the message: every failing photo's full path with its
    // reason, and every numbered JPEG's photo and the path it was saved as, under headings of their own,
    // then every noted photo with its note; empty when there is none of these.
    QString details() const;

    // The converter's reason for failing: the first line of its error output, without the program's name in
    // front and the source location behind ("no decode delegate for this image format `XYZ'"), and without
    // the names of the hidden files it wrote to, which mean nothing to the user.
    static QString ReasonFrom(const QByteArray &errorOutput);

private:
    struct Entry
    {
        int item;
        QString inputPath;
        QString text; // the reason of a failure; the output path of a numbered JPEG
    };
    static QList<Entry> inListOrder(QList<Entry> entries);
    QStringList failureLines() const;

    QList<Entry> m_failures;
    QList<Entry> m_numbered;
    QList<Entry> m_notes;
};
