#pragma once

#include <QString>

// A progress bar as the conversion reaches it: a position from 0 to 100 and a text of its own.
// ProgressBar1 is one; tests record what is set.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;

    // The position shown, as a whole number.
    virtual int barPosition() const = 0;
    // Sets the position; a position beyond the range shows as the nearest end.
    virtual void setPosition(double position) = 0;
    virtual QString barText() const = 0;
    virtual void setBarText(const QString &text) = 0;
};
