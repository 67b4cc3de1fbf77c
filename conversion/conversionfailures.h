#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The items of one run that gave no JPEG, and the closing message that names them.
class ConversionFailures
{
public:
    // Records that list item `item` gave no JPEG, with the reason (empty when none is known). Items may be
    // recorded in any order; they are named in list order.
    void add(int item, const QString &fileName, const QString &reason);
    // How many JPEGs were saved under a numbered name because the run had given their name already.
    void setRenamedCount(int count) { m_renamed = count; }
    void addNumbered(int, const QString &, const QString &) { ++m_renamed; }
    bool isEmpty() const { return m_failures.isEmpty(); }

    // "Done." when nothing failed; otherwise "Done.", an empty line, "N of M files could not be converted:"
    // and one line per file (at most ten, then "and K more."). Numbered names are told after that.
    QString doneMessage(int itemCount) const;
    // Every failing file with its reason, one a line, for the message's details; empty when none failed.
    QString details() const;

    // The converter's reason for failing: the first line of its error output, without the program's name in
    // front and the source location behind ("no decode delegate for this image format `XYZ'").
    static QString ReasonFrom(const QByteArray &errorOutput);

private:
    struct Failure
    {
        int item;
        QString fileName;
        QString reason;
        QString line() const;
    };
    QList<Failure> inListOrder() const;

    QList<Failure> m_failures;
    int m_renamed = 0;
};
