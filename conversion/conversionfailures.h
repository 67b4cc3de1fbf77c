#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The items of one run that gave no JPEG, and the closing message that names them.
class ConversionFailures
{
public:
    // Records a file that could not be converted, with the converter's reason (empty when it gave none).
    void add(const QString &fileName, const QString &reason);

    // "Done." when nothing failed; otherwise "Done.", an empty line, "N of M files could not be converted:"
    // and one line per file (at most ten, then "and K more.").
    QString doneMessage(int itemCount) const;

    // The converter's reason for failing: the first line of its error output, without the program's name in
    // front and the source location behind ("no decode delegate for this image format `XYZ'").
    static QString ReasonFrom(const QByteArray &errorOutput);

private:
    struct Failure
    {
        QString fileName;
        QString reason;
    };
    QList<Failure> m_failures;
};
