#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

namespace Pravik::Testing {

// What ffprobe reads from the first video stream of a file.
struct ProbedVideo
{
    QString error;
    QString codec;
    int width = 0;
    int height = 0;
    int frames = -1;
    double duration = -1;
    int keyFrames = 0;
    // How long the last frame is shown, in seconds: from its time to the track's end. (The
    // packet durations ffprobe lists may come from the stream's nominal frame rate instead.)
    double lastFrameDuration = -1;
    // When the first frame is shown, in seconds from the file's start. Browsers skip the
    // empty edit a later start is written as: for them the video begins with its first frame.
    double firstFrameTime = -1;
};

// Runs ffprobe on path. A missing ffprobe fails the calling test: a video test that cannot
// look at its video proves nothing.
inline ProbedVideo probeVideo(const QString &path)
{
    ProbedVideo result;
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) {
        ADD_FAILURE() << "ffprobe was not found on PATH; it comes with Debian's ffmpeg package "
                         "(scripts/install-deps.sh installs it)";
        result.error = QStringLiteral("no ffprobe");
        return result;
    }
    QProcess process;
    process.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                            QStringLiteral("stream=codec_name,width,height,duration,time_base,start_pts,duration_ts:frame=key_frame:packet=pts"),
                            QStringLiteral("-of"), QStringLiteral("json"), path});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.error = QStringLiteral("ffprobe failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty()) {
        result.error = QStringLiteral("no video stream");
        return result;
    }
    const QJsonObject stream = streams.first().toObject();
    result.codec = stream.value(QStringLiteral("codec_name")).toString();
    result.width = stream.value(QStringLiteral("width")).toInt();
    result.height = stream.value(QStringLiteral("height")).toInt();
    result.duration = stream.value(QStringLiteral("duration")).toString().toDouble();
    const QStringList timeBase = stream.value(QStringLiteral("time_base")).toString().split(QLatin1Char('/'));
    const double secondsPerTick = timeBase.size() == 2 ? timeBase.at(0).toDouble() / timeBase.at(1).toDouble() : 0;
    const double trackEnd = stream.value(QStringLiteral("start_pts")).toDouble() + stream.value(QStringLiteral("duration_ts")).toDouble();
    double lastPts = -1;
    double firstPts = -1;
    // Asked for both, ffprobe lists packets and frames in one array, each with its type.
    result.frames = 0;
    for (const QJsonValue &value : root.value(QStringLiteral("packets_and_frames")).toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("type")).toString() == QLatin1String("frame")) {
            ++result.frames;
            result.keyFrames += entry.value(QStringLiteral("key_frame")).toInt();
        } else {
            const double pts = entry.value(QStringLiteral("pts")).toDouble();
            lastPts = qMax(lastPts, pts);
            firstPts = firstPts < 0 ? pts : qMin(firstPts, pts);
        }
    }
    if (lastPts >= 0)
        result.lastFrameDuration = (trackEnd - lastPts) * secondsPerTick;
    if (firstPts >= 0)
        result.firstFrameTime = firstPts * secondsPerTick;
    return result;
}

// A picture that changes from frame to frame in every part, so that no frame encodes to
// nothing and a frame shown twice or out of order would be visible.
inline QImage movingPattern(QSize size, int frameIndex)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((frameIndex * 7) % 360, 120, 200));
    QPainter painter(&image);
    const int step = qMax(1, size.width() / 40);
    painter.fillRect(QRect((frameIndex * step) % qMax(1, size.width()), 0, qMax(1, size.width() / 8), size.height()),
                     Qt::black);
    // The frame number in binary, one white bar a set bit.
    const int bar = qMax(1, size.width() / 16);
    for (int bit = 0; bit < 16; ++bit) {
        if (frameIndex & (1 << bit))
            painter.fillRect(QRect(bit * bar, size.height() / 2, bar, qMax(1, size.height() / 8)), Qt::white);
    }
    return image;
}

// A seekable device that accepts limit bytes and then fails every write, as a full disk does.
class FullDevice : public QIODevice
{
public:
    explicit FullDevice(qint64 limit)
        : m_limit(limit)
    {
        open(QIODevice::WriteOnly);
    }

    QByteArray data() const { return m_data; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        if (pos() + length > m_limit)
            return -1;
        if (pos() + length > m_data.size())
            m_data.resize(int(pos() + length));
        memcpy(m_data.data() + pos(), data, size_t(length));
        return length;
    }

private:
    qint64 m_limit;
    QByteArray m_data;
};

// /dev/full as the video file: the kernel refuses every write with ENOSPC, as a full disk
// does, for root too. Qt takes a character device for sequential, which no MP4 is written to;
// this one answers as the seekable file it stands for.
class DiskFullFile : public QFile
{
public:
    DiskFullFile()
        : QFile(QStringLiteral("/dev/full"))
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
};

// The text of what action throws, for tables of expected failures.
inline std::string thrownText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace Pravik::Testing
