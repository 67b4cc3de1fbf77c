/*
 * Draws group boxes through the proxied style with its frame subcontrol removed, then draws a
 * one-pixel outline in the palette's Mid colour over the frame rectangle, so nothing fills the
 * inside. Other controls, and group boxes whose frame is not requested, go to the base style
 * untouched.
 */
#include "app/plainframestyle.h"

#include <QPainter>
#include <QStyleOptionGroupBox>

void PlainFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                         QPainter *painter, const QWidget *widget) const
{
    const auto *groupBox = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
    if (control != CC_GroupBox || !groupBox || !(groupBox->subControls & SC_GroupBoxFrame)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionGroupBox withoutFrame = *groupBox;
    withoutFrame.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &withoutFrame, painter, widget);

    // The line runs below the title, where the style puts the frame's top.
    QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    if (!groupBox->text.isEmpty())
        frame.setTop(subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget).bottom() + 2);
    painter->save();
    painter->setPen(option->palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one pixel on the right and bottom because drawRect with a
    // one-pixel pen covers one pixel more than the rectangle's width and height.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->restore();
}
