#pragma once

#include <QRect>
#include <QtMath>

// The window's layout is given in twips; 15 twips make one pixel at 96 dots per inch.
inline int twipsToPixels(int twips)
{
    return qRound(twips / 15.0);
}

inline QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}
