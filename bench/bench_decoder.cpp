// How long one photo takes to become a JPEG at quality 85 through the decoder (quillmoor-decoder, then
// "convert ppm:-"), beside the decoder alone and the two ways without it: libheif's heif-dec writing the
// JPEG itself, and the converter reading the HEIC itself.
// Run by hand: build/bench/bench_decoder [photo] [rounds]   (defaults: the iPhone fixture, 5 rounds)
// Each way runs the rounds given; the median and the best count.
#include "conversionsupport.h"
#include "decoderpipeline.h"
#include "heicsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the way the rounds given and prints its median and best times; false when a run failed.
bool measure(const char *name, int rounds, const std::function<bool()> &way)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        if (!way())
            return false;
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-34s median %7.0f ms   best %7.0f ms\n", name, times[times.size() / 2], times.front());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QString photo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : HeicSupport::iphonePhotoFixture();
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    QTemporaryDir sandbox;
    const QString jpeg = sandbox.filePath(QStringLiteral("photo.jpg"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MAGICK_CONFIGURE_PATH"));
    std::printf("%s, %d rounds\n", qPrintable(photo), rounds);
    const bool measured =
        measure("decoder alone (pixels read)", rounds,
                [&] { return DecoderPipeline::decode(photo).exitStatus == 0; }) &&
        measure("decoder | convert ppm:- -quality 85", rounds,
                [&] { return DecoderPipeline::convertBare(photo, 85, jpeg); }) &&
        measure("heif-dec -q 85", rounds,
                [&] {
                    return ConversionSupport::runs(QStringLiteral("heif-dec"),
                                                   {QStringLiteral("-q"), QStringLiteral("85"), photo, jpeg});
                }) &&
        measure("convert photo.heic -quality 85", rounds, [&] {
            return ConversionSupport::runs(ConversionSupport::RealConverter,
                                           {photo, QStringLiteral("-quality"), QStringLiteral("85"), jpeg},
                                           environment);
        });
    if (!measured) {
        std::fprintf(stderr, "A conversion failed\n");
        return 1;
    }
    return 0;
}
