#include "foundation/cursorfile.h"

#include "foundation/errortrap.h"
#include "foundation/texts.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

QCursor loadCursorFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StepFailure(file.errorString());
    // The header: reserved (2 bytes), type (1 icon, 2 cursor), count; then the first image's entry, whose
    // bytes 4 to 7 hold a cursor's hotspot.
    const QByteArray header = file.peek(6 + 16);
    QImageReader reader(&file);
    const QImage image = reader.read();
    if (image.isNull())
        throw StepFailure(Texts::Failure::InvalidPicture);
    QPoint hotspot(image.width() / 2, image.height() / 2);
    if (header.size() == 22 && qFromLittleEndian<quint16>(header.constData() + 2) == 2) {
        hotspot = QPoint(qFromLittleEndian<quint16>(header.constData() + 10),
                         qFromLittleEndian<quint16>(header.constData() + 12));
    }
    return QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y());
}
