// How long reading a photo's colour profile, XMP and size takes (the step before each conversion), on
// copies of the iPhone photo fixture (4032x3024, grid of 48 tiles, gain map, Exif).
// Run by hand: build/bench/bench_metadata [copies] [rounds]   (defaults: 8 copies, 20 rounds)
// Each round reads every copy; the best and the median round count. The first reads load libheif's
// plugins; they are measured apart.
#include "conversion/heifphoto.h"
#include "heicsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The time of one read of every file, in ms per file; negative when a read failed.
double readAll(const QStringList &files)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &file : files) {
        if (HeifPhoto::readMetadata(file).pixelCount == 0)
            return -1;
    }
    return clock.nsecsElapsed() / 1e6 / files.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int copies = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    QTemporaryDir sandbox;
    const QString photo = HeicSupport::copyIphonePhoto(sandbox.path());
    QStringList files;
    for (int i = 1; i <= copies; ++i) {
        files.append(sandbox.filePath(QStringLiteral("IMG_%1.HEIC").arg(i)));
        QFile::copy(photo, files.last());
    }
    std::printf("libheif %s, %d copies of the iPhone photo\n", qPrintable(HeifPhoto::libheifVersion()),
                copies);
    const double first = readAll(files);
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
        times.push_back(readAll(files));
    std::sort(times.begin(), times.end());
    if (photo.isEmpty() || first < 0 || times.front() < 0) {
        std::fprintf(stderr, "Could not read the photos\n");
        return 1;
    }
    std::printf("  first round     %7.3f ms a photo\n", first);
    std::printf("  best round      %7.3f ms a photo\n", times.front());
    std::printf("  median round    %7.3f ms a photo\n", times[times.size() / 2]);
    return 0;
}
