// The screen encoder at full HD against FFmpeg's own tools in the same run: RGBCompressor
// against the ffmpeg command line encoding the same raw frames with the same x264 settings
// (CPU time of each), and its colour conversion against a plain swscale conversion of the
// same pictures.

#include "ratioreporter.h"

#include "video/rgbcompressor.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <vector>

namespace {

// The encoder benchmarks count CPU seconds, of every thread of the encoder or of the whole
// ffmpeg process: on a shared machine the wall clock of a run swings by half with the load
// of the minute, while the work done stays put. The wall clock is kept as a counter.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using Pravik::Video::Compressor;
using Pravik::Video::RGBCompressor;

const QSize FullHd(1920, 1080);
constexpr int DistinctFrames = 20;
// The distinct pictures three times over: enough that starting the ffmpeg program and its
// encoder weighs little in its time.
constexpr int Loops = 3;
constexpr int FramesPerRun = DistinctFrames * Loops;
constexpr int FrameMs = 50;

// Screen-like pictures: a page of text-sized blocks with a window moving over it, so that
// the encoder sees both still and changing parts, as it does when it records a test.
const std::vector<QImage> &frames()
{
    static const std::vector<QImage> pictures = [] {
        QImage page(FullHd, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        for (int y = 0; y < FullHd.height(); y += 18) {
            for (int x = 0; x < FullHd.width(); x += 64)
                painter.fillRect(x, y, 30 + (x * 7 + y) % 28, 10, QColor((x * 13) % 255, (y * 7) % 255, (x + y) % 255));
        }
        painter.end();
        std::vector<QImage> result;
        for (int i = 0; i < DistinctFrames; ++i) {
            QImage frame = page.copy();
            QPainter window(&frame);
            window.fillRect(200 + i * 40, 150 + i * 10, 640, 480, QColor(40, 40, 90));
            window.fillRect(210 + i * 40, 160 + i * 10, 620, 30, Qt::lightGray);
            result.push_back(frame);
        }
        return result;
    }();
    return pictures;
}

struct DiscardPackets : Compressor::PacketConsumer
{
    void appendPacket(AVPacket *packet) override { benchmark::DoNotOptimize(packet->size); }
};

// One run: a new encoder, FramesPerRun pictures, the flush.
void encodeRgbCompressor(benchmark::State &state)
{
    av_log_set_level(AV_LOG_ERROR);
    frames();
    double wallSeconds = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        DiscardPackets packets;
        RGBCompressor compressor(FullHd);
        compressor.start(&packets);
        for (int i = 0; i < FramesPerRun; ++i) {
            const QImage &frame = frames()[size_t(i % DistinctFrames)];
            compressor.appendFrame(frame.constBits(), frame.bytesPerLine(), i * FrameMs);
        }
        compressor.finish();
        state.SetIterationTime(processCpuSeconds() - cpuBefore);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    }
    state.counters["wall_fps"] = double(FramesPerRun) * double(state.iterations()) / wallSeconds;
}

// The same pictures as raw BGRA through the ffmpeg program, with the settings RGBCompressor
// gives libx264: 400 kbit/s, 20 images a second, preset veryfast, no B-frames, libx264's own thread count, key
// frames where RGBCompressor forces them (the first, then every 11th), point sampling for the
// conversion.
void encodeFfmpegCommandLine(benchmark::State &state)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        state.SkipWithError("ffmpeg not found (Debian package ffmpeg)");
        return;
    }
    static QTemporaryDir directory;
    const QString raw = directory.filePath(QStringLiteral("frames.bgra"));
    if (!QFile::exists(raw)) {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        for (const QImage &frame : frames())
            file.write(reinterpret_cast<const char *>(frame.constBits()), frame.sizeInBytes());
    }
    const QStringList arguments = {
        "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080",
        "-framerate", "20", "-stream_loop", QString::number(Loops - 1), "-i", raw, "-sws_flags", "neighbor", "-pix_fmt", "yuv420p", "-c:v", "libx264",
        "-b:v", "400k", "-preset", QLatin1String(Compressor::Preset), "-bf", "0", "-force_key_frames", "expr:eq(mod(n,11),10)",
        "-f", "null", "-"};
    double wallSeconds = 0;
    for (auto _ : state) {
        const double cpuBefore = childrenCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        QProcess process;
        process.start(ffmpeg, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().constData());
            return;
        }
        state.SetIterationTime(childrenCpuSeconds() - cpuBefore);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    }
    state.counters["wall_fps"] = double(FramesPerRun) * double(state.iterations()) / wallSeconds;
}

// RGBCompressor's conversion of one picture into the encoder's frame.
void convertRgbCompressor(benchmark::State &state)
{
    RGBCompressor compressor(FullHd);
    int i = 0;
    for (auto _ : state) {
        const QImage &frame = frames()[size_t(i++ % DistinctFrames)];
        benchmark::DoNotOptimize(compressor.convert(frame.constBits(), frame.bytesPerLine()));
    }
}

// swscale as one would call it without thinking: default (bicubic) flags, same sizes.
void convertPlainSwscale(benchmark::State &state)
{
    SwsContext *scaler = sws_getContext(FullHd.width(), FullHd.height(), AV_PIX_FMT_BGRA, FullHd.width(),
                                        FullHd.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    AVFrame *target = av_frame_alloc();
    target->width = FullHd.width();
    target->height = FullHd.height();
    target->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(target, 0);
    int i = 0;
    for (auto _ : state) {
        const QImage &frame = frames()[size_t(i++ % DistinctFrames)];
        const uint8_t *const planes[] = {frame.constBits()};
        const int strides[] = {int(frame.bytesPerLine())};
        benchmark::DoNotOptimize(sws_scale(scaler, planes, strides, 0, FullHd.height(), target->data, target->linesize));
    }
    av_frame_free(&target);
    sws_freeContext(scaler);
}

} // namespace

BENCHMARK(encodeRgbCompressor)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(encodeFfmpegCommandLine)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);
BENCHMARK(convertRgbCompressor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(convertPlainSwscale)->Unit(benchmark::kMillisecond)->UseRealTime();

PRAVIK_BENCHMARK_MAIN_WITH_RATIOS({"encodeRgbCompressor", "encodeFfmpegCommandLine"},
                                  {"convertRgbCompressor", "convertPlainSwscale"})
