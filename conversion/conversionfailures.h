#pragma once

#include "conversion/outputnames.h"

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
    // A JPEG saved under a numbered name ("IMG_0001 (2).jpg") because what takenBy says held the plain name.
    void addNumbered(int item, const QString &inputPath, const QString &outputPath,
                     OutputNames::TakenBy takenBy = OutputNames::TakenBy::ThisRun);
    // A list item that a stopped run did not start.
    void addNotStarted(int item, const QString &inputPath);
    // A photo converted from a file of several pictures (a burst, a collection, a stereo pair): its JPEG
    // shows the file's main picture, and the details say how many the file holds.
    void addSeveralPictures(int item, const QString &inputPath, int pictureCount);
    // A JPEG saved with a note for the details ("HDR not kept: ...").
    void addNote(int item, const QString &inputPath, const QString &note);

    // "Done." when nothing failed; otherwise "Done.", an empty line, "N of M files could not be converted:"
    // and one line per file, its name and reason (at most ten, then "and K more."); failing photos of the
    // same name also name their folders. The files a stopped run did not start, and the numbered JPEGs
    // (by what held their plain names), are told after that.
    QString doneMessage(int itemCount) const;
    // For the message's details, without repeating the message: every failing photo's full path with its
    // reason, every file not started, every numbered JPEG's photo and the path it was saved as, and every
    // file of several pictures with how many it holds, under headings of their own, then every noted photo
    // with its note; empty when there is none of these.
    QString details() const;

    // The converter's reason for failing: the first line of its error output, without the program's name in
    // front and the source location behind ("no decode delegate for this image format `XYZ'"), and without
    // the names of the hidden files it wrote to, which mean nothing to the user. A disk without room, in
    // whatever words the converter says it, is "the disk is full".
    static QString ReasonFrom(const QByteArray &errorOutput);

private:
    struct Entry
    {
        int item;
        QString inputPath;
        QString text; // the reason of a failure; the output path of a numbered JPEG
        OutputNames::TakenBy takenBy = OutputNames::TakenBy::ThisRun;
    };
    static QList<Entry> inListOrder(QList<Entry> entries);
    QStringList failureLines() const;
    QStringList numberedSentences() const;
    static void appendSection(QStringList &lines, const QString &heading, const QStringList &entries);

    QList<Entry> m_failures;
    QList<Entry> m_numbered;
    QList<Entry> m_notStarted;
    QList<Entry> m_severalPictures; // the text: how many pictures the file holds
    QList<Entry> m_notes;
};
