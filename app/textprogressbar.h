#pragma once

#include <QProgressBar>

// A progress bar that shows a text of its own ("Progress Bar", "Processing: IMG_0001.HEIC"). The text is
// shown as it is: a file name with a "%" in it is not taken for one of QProgressBar's placeholders.
class TextProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit TextProgressBar(QWidget *parent = nullptr);

    QString barText() const { return m_text; }
    void setBarText(const QString &text);

    // Sets the position; a position beyond the range shows as the nearest end instead of being ignored.
    void setPosition(double position);

    QString text() const override { return m_text; }

private:
    QString m_text;
};
