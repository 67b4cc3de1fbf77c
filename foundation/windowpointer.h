#pragma once

#include <functional>

// The window's mouse pointer, as state that commands can read: the list's removal commands do nothing
// while it is the wait pointer, and the hover rule leaves the wait pointer alone.
enum class MousePointer
{
    Default = 0,
    Wait = 11,
    Custom = 99
};

class WindowPointer
{
public:
    // The pointer the window shows: the wait pointer while any command holds it, else the one last set.
    MousePointer value() const { return m_waitHolds > 0 ? MousePointer::Wait : m_value; }
    bool isWait() const { return value() == MousePointer::Wait; }

    void set(MousePointer value)
    {
        const MousePointer shown = this->value();
        m_value = value;
        showIfChanged(shown);
    }

    // The hover rule: any pointer but the wait pointer may be replaced by a mouse move.
    void hover(MousePointer value)
    {
        if (!isWait() && m_value != value)
            set(value);
    }

    // A long command lets the window work, so another one can start and end inside it and restore the
    // default pointer meanwhile. A command that holds the wait pointer keeps it shown until it releases
    // it, whatever the others set in between. When the last hold ends, the pointer becomes the default,
    // unless a command that set the wait pointer has not restored it yet.
    void holdWait()
    {
        const MousePointer shown = value();
        ++m_waitHolds;
        showIfChanged(shown);
    }
    void releaseWait()
    {
        const MousePointer shown = value();
        if (m_waitHolds > 0 && --m_waitHolds == 0 && m_value != MousePointer::Wait)
            m_value = MousePointer::Default;
        showIfChanged(shown);
    }

    // Shows the pointer on the window.
    std::function<void(MousePointer)> onChanged;

private:
    void showIfChanged(MousePointer shown)
    {
        if (onChanged && value() != shown)
            onChanged(value());
    }

    MousePointer m_value = MousePointer::Default;
    int m_waitHolds = 0;
};
