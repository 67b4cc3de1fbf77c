#pragma once

#include <QSet>
#include <QString>

// The output names one run has given out. Within a run a name is used once: a later item whose JPEG
// would get a name already given (two "IMG_0001.HEIC" from two import folders, or "a.HEIC" and "a.heic")
// gets the next free name of the form "IMG_0001 (2).jpg" instead of overwriting the earlier one. Names
// are compared without regard to case, as the memory cards photos come on do. A JPEG left by an earlier
// run is not this run's: it is replaced as before, so that converting a batch again gives the same names.
class OutputNames
{
public:
    // The name to write the output under: the path itself, or its next free numbered form.
    QString claim(const QString &outputPath);
    // How many outputs got a numbered name.
    int renamedCount() const { return m_renamed; }
    bool place(class PendingOutput &output, const QString &outputPath, QString *placedPath);

private:
    bool isTaken(const QString &path) const;

    QSet<QString> m_given;
    int m_renamed = 0;
};
