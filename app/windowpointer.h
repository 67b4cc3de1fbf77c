#pragma once

#include <functional>

// The window's mouse pointer, as state that commands can read: the list's removal commands do nothing
// while it is the wait pointer, and the hover rule leaves the wait pointer alone.
enum class MousePointer { Default = 0, Wait = 11, Custom = 99 };

class WindowPointer
{
public:
    MousePointer value() const { return m_value; }
    bool isWait() const { return m_value == MousePointer::Wait; }

    void set(MousePointer value)
    {
        m_value = value;
        if (onChanged)
            onChanged(value);
    }

    // The hover rule: any pointer but the wait pointer may be replaced by a mouse move.
    void hover(MousePointer value)
    {
        if (!isWait() && m_value != value)
            set(value);
    }

    // Shows the pointer on the window.
    std::function<void(MousePointer)> onChanged;

private:
    MousePointer m_value = MousePointer::Default;
};
