#pragma once

#include <QProxyStyle>

// The window's frames in the plain look: the title as the application's style draws it, and the frame as a
// plain line with nothing painted inside, so that the frame shows the white of its own background. (Some
// styles, Fusion among them, tint a frame's inside grey.) Follows the application's style.
class PlainFrameStyle : public QProxyStyle
{
    Q_OBJECT

public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
