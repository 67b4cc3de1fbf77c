#include "app/textprogressbar.h"

#include <algorithm>
#include <cmath>

TextProgressBar::TextProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void TextProgressBar::setBarText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    update();
}

void TextProgressBar::setPosition(double position)
{
    const double bounded =
        std::clamp(std::isnan(position) ? 0.0 : position, double(minimum()), double(maximum()));
    // Whole positions, halves to the even neighbour, as the bar always rounded them.
    setValue(int(std::nearbyint(bounded)));
}
