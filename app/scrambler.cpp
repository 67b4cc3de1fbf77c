#include "app/scrambler.h"

#include "platform/eventpump.h"

#include <QElapsedTimer>

namespace {

// The window gets a chance to process its events at most this often while a record is (un)scrambled:
// a short record never waits, and a very long one keeps the window responsive without paying for an
// event round on every character.
constexpr qint64 YieldIntervalMs = 20;

class Yielder
{
public:
    Yielder() { m_clock.start(); }
    void operator()()
    {
        if (m_clock.elapsed() < YieldIntervalMs)
            return;
        EventPump::yield();
        m_clock.restart();
    }

private:
    QElapsedTimer m_clock;
};

// Applies shift(code, keyCode) to every byte, with the key's bytes repeating from the first.
template <typename Shift> QByteArray shiftBytes(const QByteArray &bytes, const QByteArray &key, Shift shift)
{
    if (key.isEmpty())
        return bytes;
    QByteArray result(bytes.size(), Qt::Uninitialized);
    Yielder yield;
    qsizetype keyPosition = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        yield();
        const int c = static_cast<unsigned char>(bytes.at(i));
        const int k = static_cast<unsigned char>(key.at(keyPosition));
        keyPosition = (keyPosition + 1) % key.size();
        result[i] = static_cast<char>(shift(c, k));
    }
    return result;
}

} // namespace

QByteArray ScrambleBytes(const QByteArray &bytes, const QByteArray &key)
{
    return shiftBytes(bytes, key, [](int c, int k) {
        const int s = c + k;
        return s > 255 ? s - 255 : s;
    });
}

QByteArray UnscrambleBytes(const QByteArray &bytes, const QByteArray &key)
{
    return shiftBytes(bytes, key, [](int c, int k) {
        const int d = c - k;
        return d < 1 ? d + 255 : d;
    });
}

QString ScrambleText(const QString &text, const QString &key)
{
    return QString::fromLatin1(ScrambleBytes(text.toUtf8(), key.toUtf8()));
}

QString UnscrambleText(const QString &text, const QString &key)
{
    return QString::fromUtf8(UnscrambleBytes(text.toLatin1(), key.toUtf8()));
}
