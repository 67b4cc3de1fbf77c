#pragma once

#include "conversion/progresssink.h"

#include <QProgressBar>

// A progress bar that shows a text of its own ("Progress Bar", "Processing: IMG_0001.HEIC"). The text is
// shown as it is: a file name with a "%" in it is not taken for one of QProgressBar's placeholders.
class TextProgressBar : public QProgressBar, public ProgressSink
{
    Q_OBJECT

public:
    explicit TextProgressBar(QWidget *parent = nullptr);

    QString barText() const override { return m_text; }
    void setBarText(const QString &text) override;
    int barPosition() const override { return value(); }

    // Sets the position; a position beyond the range shows as the nearest end instead of being ignored.
    void setPosition(double position) override;

    QString text() const override { return m_text; }

private:
    QString m_text;
};
