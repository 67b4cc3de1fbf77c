// Measures the sample-record scrambler on a 100 KB record, with the main window shown, and what one
// event round per character would cost instead.
#include "app/scrambler.h"
#include "platform/eventpump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>

#include <cstdio>

namespace {

double msOf(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QPushButton window(QStringLiteral("Quillmoor"));
    window.resize(536, 541);
    window.show();
    QApplication::processEvents();

    // About 100 KB of sample paths, as a very large Samples folder would give.
    QStringList paths;
    while (paths.join(QLatin1Char('|')).size() < 100 * 1024)
        paths.append(QStringLiteral("/usr/share/quillmoor/Samples/IMG_%1 Été 写真.heic")
                         .arg(paths.size(), 5, 10, QLatin1Char('0')));
    const QString record = paths.join(QLatin1Char('|'));
    const qsizetype bytes = record.toUtf8().size();

    QString scrambled;
    QString back;
    const double scrambleMs = msOf([&] { scrambled = ScrambleText(record, SampleRecordKey); });
    const double unscrambleMs = msOf([&] { back = UnscrambleText(scrambled, SampleRecordKey); });
    const double shortMs =
        msOf([&] { ScrambleText(paths.mid(0, 3).join(QLatin1Char('|')), SampleRecordKey); });
    const double perCharacterMs = msOf([&] {
        for (qsizetype i = 0; i < bytes; ++i)
            EventPump::yield();
    });

    std::printf("record: %lld characters, %lld bytes; round trip %s\n", static_cast<long long>(record.size()),
                static_cast<long long>(bytes), back == record ? "exact" : "BROKEN");
    std::printf("ScrambleText:   %.2f ms\n", scrambleMs);
    std::printf("UnscrambleText: %.2f ms\n", unscrambleMs);
    std::printf("three paths:    %.3f ms\n", shortMs);
    std::printf("one event round per byte instead: %.2f ms\n", perCharacterMs);
    return 0;
}
