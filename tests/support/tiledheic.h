#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Photos made of tiles, as phones write them, and libheif's own decoding of any photo to compare with.
namespace TiledHeic {

// A rotation or mirror on the photo, written as its property box: "irot" with the quarter turns
// counter-clockwise, "imir" with the axis.
struct Transformation
{
    QByteArray box;
    quint8 value = 0;
};

enum class Depth
{
    EightBit420, // 8 bits, chroma 4:2:0, as phones write
    TenBit444    // 10 bits, chroma kept whole
};

// Writes the picture as a grid of tiles of the size given (the last ones partly outside it), each tile
// coded by libheif's own encoder, with the transformations on the grid in the order given.
bool encode(const QImage &picture, const QString &path, QSize tile,
            const QList<Transformation> &transformations = {}, Depth depth = Depth::EightBit420);

// The photo's primary picture as libheif decodes it whole (its transformations applied, its default
// options) into RGB: rows without padding of 8-bit samples, or of 16-bit big-endian ones for a deeper
// photo, as the decoder's PPM holds them. Empty when libheif fails.
QByteArray libheifPixels(const QString &path);

} // namespace TiledHeic
