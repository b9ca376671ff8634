// Screen video end to end: the real runner records the real address book through the hook's
// H.264 stream, and every file is read back with ffprobe and ffmpeg (Debian package ffmpeg).
// What is checked is what a user gets: a playable MP4 per test case that shows the
// application, the screenshot of a failure, the retention choice, a result folder that
// cannot take the video, an application that dies mid-recording and a disk that fills up.

#include "hookrun.h"

#include "support/limitedprocess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Pravik::Testing {
namespace {

struct VideoFacts
{
    QString codec;
    int frames = 0;
};

// Safety net only: ffprobe and ffmpeg read a file of a few seconds.
constexpr int kToolLimitMs = 60000;

QString tool(const char *name)
{
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    EXPECT_FALSE(found.isEmpty()) << name << " is missing: install the Debian package ffmpeg (scripts/install-deps.sh)";
    return found;
}

VideoFacts probe(const QString &file)
{
    QProcess process;
    process.start(tool("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,nb_read_frames", "-of", "default=nw=1", file});
    const ProcessRun run = finishProcess(process, kToolLimitMs);
    VideoFacts facts;
    for (const QString &line : run.out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("codec_name=")))
            facts.codec = line.mid(11);
        else if (line.startsWith(QLatin1String("nb_read_frames=")))
            facts.frames = line.mid(15).toInt();
    }
    return facts;
}

// The video's last frame as a picture. Every frame as it is in the file: a frame rate
// conversion would drop the last ones, which follow each other closely at the end.
QImage lastFrame(const QString &file, const QString &png)
{
    QProcess process;
    process.start(tool("ffmpeg"), {"-v", "error", "-y", "-sseof", "-0.5", "-i", file, "-vsync", "passthrough",
                                   "-update", "1", png});
    finishProcess(process, kToolLimitMs);
    return QImage(png);
}

// How long the video's last frame is shown, in seconds: from its time to the track's end.
double lastFrameSeconds(const QString &file)
{
    QProcess process;
    process.start(tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=time_base,start_pts,duration_ts:packet=pts", "-of", "json", file});
    const ProcessRun run = finishProcess(process, kToolLimitMs);
    const QJsonObject root = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonObject stream = root.value(QStringLiteral("streams")).toArray().first().toObject();
    const QStringList timeBase = stream.value(QStringLiteral("time_base")).toString().split(QLatin1Char('/'));
    const double end = stream.value(QStringLiteral("start_pts")).toDouble() + stream.value(QStringLiteral("duration_ts")).toDouble();
    double lastPts = end;
    for (const QJsonValue &packet : root.value(QStringLiteral("packets")).toArray())
        lastPts = packet.toObject().value(QStringLiteral("pts")).toDouble();
    return timeBase.size() == 2 ? (end - lastPts) * timeBase.at(0).toDouble() / timeBase.at(1).toDouble() : 0;
}

// Mean difference of two pictures' grey levels (0..255) at a coarse common size: small for
// the same screen however it was encoded, large for another screen or none at all.
double difference(const QImage &a, const QImage &b)
{
    const QSize size(160, 120);
    const QImage x = a.scaled(size).convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.scaled(size).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row) {
        for (int column = 0; column < size.width(); ++column)
            sum += std::abs(int(x.constScanLine(row)[column]) - int(y.constScanLine(row)[column]));
    }
    return sum / (size.width() * size.height());
}

QStringList files(const QJsonObject &run, const QString &suffix)
{
    QStringList found;
    for (const QJsonObject &attachment : attachments(run)) {
        const QString file = attachment.value(QStringLiteral("file")).toString();
        if (file.endsWith(suffix))
            found << file;
    }
    return found;
}

class HookVideo : public HookRun
{
protected:
    ProcessRun runSuiteAt(const QString &suite, const QStringList &options) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                      QStringList{"--testsuite", suite, "--local", "--reportgen", "json," + path("r.json")} + options);
        return finishProcess(process, kHookRunLimitMs);
    }
};

TEST_F(HookVideo, TheSampleSuiteYieldsAPlayableVideoOfTheApplicationPerTestCase)
{
    const ProcessRun run = runSuiteAt(QStringLiteral(SAMPLE_SUITE_PATH),
                                      {"--enable-video-capture", "--video-retain", "always", "--resultdir",
                                       path("results")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray testCases = readJsonReport(path("r.json")).value(QStringLiteral("testCases")).toArray();
    ASSERT_GE(testCases.size(), 6) << run.err.toStdString();
    for (const QJsonValue &value : testCases) {
        const QJsonObject testCase = value.toObject();
        const QString name = testCase.value(QStringLiteral("name")).toString();
        const QStringList videos = files(testCase, QStringLiteral(".mp4"));
        ASSERT_EQ(videos.size(), 1) << name.toStdString();
        const VideoFacts facts = probe(videos.first());
        EXPECT_EQ(facts.codec, QLatin1String("h264")) << name.toStdString();
        EXPECT_GT(facts.frames, 0) << name.toStdString();

        const QStringList shots = files(testCase, QStringLiteral(".png"));
        if (testCase.value(QStringLiteral("status")).toString() != QLatin1String("failed")) {
            EXPECT_TRUE(shots.isEmpty()) << name.toStdString();
            continue;
        }
        // The failing test case ends at its failure: the video's last frame is the screen the
        // screenshot of the failure shows.
        ASSERT_EQ(shots.size(), 1) << name.toStdString();
        const QImage screenshot(shots.first());
        const QImage frame = lastFrame(videos.first(), path("frame.png"));
        ASSERT_FALSE(screenshot.isNull());
        ASSERT_FALSE(frame.isNull()) << "no frame decoded from " << videos.first().toStdString();
        EXPECT_EQ(frame.size(), screenshot.size());
        EXPECT_LT(difference(frame, screenshot), 12.0);
        // Not a blank picture that would match anything blank: the window is on it.
        EXPECT_GT(difference(frame, QImage(frame.size(), QImage::Format_RGB32)), 40.0);
    }
}

// The video's frames as pictures, each one as it was encoded (none repeated or dropped).
QList<QImage> allFrames(const QString &file, const QString &folder)
{
    QDir().mkpath(folder);
    QProcess process;
    process.start(tool("ffmpeg"), {"-v", "error", "-i", file, "-vsync", "passthrough", folder + "/%04d.png"});
    finishProcess(process, kToolLimitMs);
    QList<QImage> frames;
    for (const QString &name : QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name))
        frames << QImage(QDir(folder).filePath(name));
    return frames;
}

// Which of the colours (by index) a pixel shows, within what encoding changes; -1 for none.
int colourAt(const QImage &image, QPoint point, const QList<QColor> &colours)
{
    const QColor seen = image.pixelColor(point);
    for (int i = 0; i < colours.size(); ++i) {
        const QColor &c = colours.at(i);
        if (std::abs(seen.red() - c.red()) + std::abs(seen.green() - c.green()) + std::abs(seen.blue() - c.blue()) < 90)
            return i;
    }
    return -1;
}

// Mean grey level of the 3x3 pixels around a point.
double greyAround(const QImage &image, QPoint point)
{
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx)
            sum += qGray(image.pixel(point + QPoint(dx, dy)));
    }
    return sum / 9;
}

// Where in a lossless picture the pointer's tip is, within two pixels of near: black inside
// the arrow, white on its rim. Null when no pointer is there.
std::optional<QPoint> pointerTip(const QImage &image, QPoint near)
{
    const QList<QPoint> inside{{2, 6}, {3, 9}, {2, 12}, {5, 10}};
    const QList<QPoint> rim{{0, 8}, {6, 6}, {0, 2}};
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint tip = near + QPoint(dx, dy);
            const auto all = [&](const QList<QPoint> &offsets, QRgb colour) {
                return std::all_of(offsets.begin(), offsets.end(), [&](QPoint offset) {
                    return image.rect().contains(tip + offset) && (image.pixel(tip + offset) & 0xffffff) == (colour & 0xffffff);
                });
            };
            if (all(inside, qRgb(0, 0, 0)) && all(rim, qRgb(255, 255, 255)))
                return tip;
        }
    }
    return std::nullopt;
}

// Four clicks in a row, each quicker than the video's pace of 20 pictures a second: each
// one's effect is a picture of its own, in order, and the last frame shows the end (a hidden
// button). The pictures are of the window and a margin around it, not of the screen, with
// the pointer where the clicks landed.
class HookVideoPerQt : public HookVideo, public ::testing::WithParamInterface<QtBuild>
{
};

TEST_P(HookVideoPerQt, EveryClickShowsInTheVideoWithThePointerWhereItLanded)
{
    serverSettings(QStringLiteral("AUTs/hooktestapp = \"%1%2\"\n")
                       .arg(QStringLiteral(HOOKTESTAPP_PATH), QLatin1String(GetParam().suffix)));
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"hooktestapp --paint-on-press\");\n"
                            "    var window = waitForObject({objectName: \"window\"});\n"
                            "    var button = waitForObject({objectName: \"button\"});\n"
                            "    test.log(\"geometry \" + [window.width, window.height, button.x, button.y, button.width,\n"
                            "                          button.height].join(\" \"));\n"
                            "    for (var i = 0; i < 4; ++i)\n"
                            "        clickButton(button);\n"
                            // No input action: only the picture at the end shows it.
                            "    button.visible = false;\n"
                            "    test.fail(\"the end\");\n"
                            "}\n"));
    const ProcessRun run = runSuite({"--enable-video-capture", "--resultdir", path("results")});
    const QStringList lines = results();
    const QStringList logged = linesWith(lines, {"log|geometry "});
    ASSERT_EQ(logged.size(), 1) << joined(lines) << run.err.toStdString();
    const QStringList numbers = logged.first().section(QLatin1Char('|'), 1, 1).mid(9).split(QLatin1Char(' '));
    const QSize window(numbers.value(0).toInt(), numbers.value(1).toInt());
    const QRect button(numbers.value(2).toInt(), numbers.value(3).toInt(), numbers.value(4).toInt(),
                       numbers.value(5).toInt());
    const QPoint click = button.center();
    const QStringList videos = files(runs().value(0), QStringLiteral(".mp4"));
    const QStringList shots = files(runs().value(0), QStringLiteral(".png"));
    ASSERT_EQ(videos.size(), 1) << joined(lines) << run.err.toStdString();
    ASSERT_EQ(shots.size(), 1) << joined(lines);

    // The failure's screenshot: the window and a small margin, the pointer on the button.
    const QImage screenshot(shots.first());
    ASSERT_FALSE(screenshot.isNull());
    const QSize margins = screenshot.size() - window;
    EXPECT_GE(margins.width(), 2);
    EXPECT_LE(margins.width(), 40);
    EXPECT_GE(margins.height(), 2);
    EXPECT_LE(margins.height(), 40);
    const QPoint offset(margins.width() / 2, margins.height() / 2);
    EXPECT_TRUE(pointerTip(screenshot, offset + click)) << "no pointer near " << click.x() << "," << click.y();

    const QList<QImage> frames = allFrames(videos.first(), path("frames"));
    ASSERT_GE(frames.size(), 5);
    EXPECT_EQ(frames.first().size(), screenshot.size());
    // The window's own background, beside its label: grey at first, then each click's colour.
    const QList<QColor> colours{QColor(239, 239, 239), Qt::red, Qt::green, Qt::blue, Qt::yellow};
    const QPoint background = offset + QPoint(3, window.height() - 3);
    QList<int> shown;
    for (const QImage &frame : frames) {
        const int colour = colourAt(frame, background, colours);
        if (colour >= 0 && (shown.isEmpty() || shown.last() != colour))
            shown << colour;
    }
    EXPECT_EQ(shown, (QList<int>{0, 1, 2, 3, 4})) << frames.size() << " frames";
    EXPECT_EQ(colourAt(frames.last(), background, colours), 4);
    EXPECT_EQ(colourAt(frames.last(), offset + QPoint(button.left() + 3, click.y()), colours), 4) << "the button is still there";
    // No pointer before the first click; the last frame has it where the clicks landed.
    const QPoint insideArrow = offset + click + QPoint(3, 9);
    EXPECT_GT(greyAround(frames.first(), insideArrow), 150.0);
    EXPECT_LT(greyAround(frames.last(), insideArrow), 80.0);
    // The state the test case ended in is on screen long enough to be seen.
    EXPECT_GE(lastFrameSeconds(videos.first()), 0.04);
}

INSTANTIATE_TEST_SUITE_P(QtMajor, HookVideoPerQt, ::testing::ValuesIn(kQtBuilds), qtBuildName);

// Dark pixels in a rectangle of a picture: how much text is written there.
int ink(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    return count;
}

// A Qt Quick scene renders a little after what changed it, on a schedule of its own: the
// pictures after a click and at the end are rendered for the picture, so the video ends
// with the click's effect however soon the test ends after it.
TEST_F(HookVideo, AQtQuickScenesLastFrameShowsTheEffectOfTheLastClick)
{
    serverSettings(QStringLiteral("AUTs/quicktestapp = \"%1\"\n").arg(QStringLiteral(QUICKTESTAPP_PATH)));
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"quicktestapp\");\n"
                            "    mouseClick(waitForObject({objectName: \"buttonArea\"}));\n"
                            "}\n"));
    const ProcessRun run = runSuite({"--enable-video-capture", "--video-retain", "always", "--resultdir",
                                     path("results")});
    const QStringList lines = results();
    const QStringList videos = files(runs().value(0), QStringLiteral(".mp4"));
    ASSERT_EQ(videos.size(), 1) << joined(lines) << run.err.toStdString();
    const QList<QImage> frames = allFrames(videos.first(), path("frames"));
    ASSERT_GE(frames.size(), 2);
    // The status line below the button (window coordinates 10,56 in the scene) reads "idle"
    // at first and "pressed 1" at the end: only the longer text reaches past "idle".
    const int margin = (frames.first().width() - 320) / 2;
    const QRect pastIdle(margin + 45, margin + 56, 60, 16);
    EXPECT_LT(ink(frames.first(), pastIdle), 5);
    EXPECT_GT(ink(frames.last(), pastIdle), 20);
}

// How far the windows of a picture are from one flat colour: the standard deviation of the
// grey levels inside the box around everything that is not the black of the bare screen.
// Small for an empty or blank window, large once anything is drawn in it.
double spread(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QRect box;
    for (int row = 0; row < grey.height(); ++row) {
        for (int column = 0; column < grey.width(); ++column) {
            if (grey.constScanLine(row)[column] > 16)
                box |= QRect(column, row, 1, 1);
        }
    }
    double sum = 0;
    double squares = 0;
    for (int row = box.top(); row <= box.bottom(); ++row) {
        for (int column = box.left(); column <= box.right(); ++column) {
            const double level = grey.constScanLine(row)[column];
            sum += level;
            squares += level * level;
        }
    }
    const double count = std::max(1, box.width() * box.height());
    const double mean = sum / count;
    return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

// Applications whose windows are not plain widgets: a Qt Quick window drawn by its scene graph
// (Debian's Controls 2 gallery) and a widget window that holds a QQuickWidget.
struct SceneCase
{
    const char *name;
    const char *aut;
    const char *program;
    const char *window;
};

class HookVideoScene : public HookVideo, public ::testing::WithParamInterface<SceneCase>
{
};

TEST_P(HookVideoScene, TheVideoShowsTheSceneAsTheFailureScreenshotDoes)
{
    const QString program = QString::fromLatin1(GetParam().program);
    ASSERT_TRUE(QFileInfo(program).isExecutable())
        << program.toStdString() << " is missing (scripts/install-deps.sh installs qtquickcontrols2-5-examples)";
    serverSettings(QStringLiteral("AUTs/%1 = \"%2\"\n").arg(QLatin1String(GetParam().aut), program));
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"%1\");\n"
                            "    waitForObject(%2);\n"
                            "    test.fail(\"the scene as it is\");\n"
                            "}\n")
                 .arg(QLatin1String(GetParam().aut), QLatin1String(GetParam().window)));
    const ProcessRun run = runSuite({"--enable-video-capture", "--resultdir", path("results")});
    const QStringList lines = results();
    ASSERT_EQ(linesWith(lines, {"fail|the scene as it is"}).size(), 1) << joined(lines) << run.err.toStdString();
    const QStringList videos = files(runs().value(0), QStringLiteral(".mp4"));
    const QStringList shots = files(runs().value(0), QStringLiteral(".png"));
    ASSERT_EQ(videos.size(), 1) << joined(lines) << run.err.toStdString();
    ASSERT_EQ(shots.size(), 1) << joined(lines);
    const QImage screenshot(shots.first());
    const QImage frame = lastFrame(videos.first(), path("frame.png"));
    ASSERT_FALSE(frame.isNull()) << "no frame decoded from " << videos.first().toStdString();
    EXPECT_GT(spread(screenshot), 20.0) << "the screenshot shows no scene";
    EXPECT_GT(spread(frame), 20.0) << "the video shows no scene";
    EXPECT_LT(difference(frame, screenshot), 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, HookVideoScene,
    ::testing::Values(SceneCase{"QtQuickWindow", "gallery",
                                "/usr/lib/x86_64-linux-gnu/qt5/examples/quickcontrols2/gallery/gallery",
                                "{type: \"ApplicationWindow\"}"},
                      SceneCase{"QQuickWidget", "quickwidgettestapp", QUICKWIDGETTESTAPP_PATH,
                                "{type: \"QQuickWidget\"}"}),
    [](const ::testing::TestParamInfo<SceneCase> &param) { return std::string(param.param.name); });

TEST_F(HookVideo, OnFailureKeepsTheVideosOfFailingTestCasesOnly)
{
    const QString script = QStringLiteral("function main() {\n"
                                          "    startApplication(\"addressbook\");\n"
                                          "    var rows = waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"}).rowCount;\n"
                                          "    test.compare(rows, %1, \"rows\");\n"
                                          "}\n");
    testCase(script.arg(0), QStringLiteral("tst_passes"));
    testCase(script.arg(5), QStringLiteral("tst_fails"));
    const ProcessRun run = runSuite({"--enable-video-capture", "--resultdir", path("results")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    EXPECT_TRUE(files(runs(QStringLiteral("tst_passes")).value(0), QStringLiteral(".mp4")).isEmpty());
    const QStringList kept = files(runs(QStringLiteral("tst_fails")).value(0), QStringLiteral(".mp4"));
    ASSERT_EQ(kept.size(), 1) << run.err.toStdString();
    EXPECT_GT(probe(kept.first()).frames, 0);
    // The passing test case's video is gone from the folder too.
    EXPECT_EQ(QDir(path("results")).entryList({"*.mp4"}, QDir::Files),
              QStringList{QFileInfo(kept.first()).fileName()});
}

TEST_F(HookVideo, AResultFolderThatCannotBeMadeEndsTheCaptureWithAnErrorAndKeepsTheRest)
{
    write(QStringLiteral("blocker"), QStringLiteral("a file where the result folder's parent would be"));
    testCase(QStringLiteral("function main() {\n"
                            "    startApplication(\"addressbook\");\n"
                            "    test.compare(waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"}).rowCount, 0, \"empty\");\n"
                            "}\n"));
    const ProcessRun run = runSuite({"--enable-video-capture", "--no-failure-screenshots", "--resultdir",
                                     path("blocker/results")});
    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"error|Video Capture failed for addressbook|", "blocker/results"}).size(), 1)
        << joined(lines);
    EXPECT_EQ(linesWith(lines, {"pass|Comparison: empty|"}).size(), 1) << joined(lines);
    EXPECT_TRUE(files(runs().value(0), QStringLiteral(".mp4")).isEmpty());
    EXPECT_NE(run.exitCode, -1000) << run.err.toStdString();
}

// How the address book dies in the middle of its recording: by its own crash (the sample's
// test-only trigger on File > New), or by SIGKILL, which gives nothing in it a chance to
// flush or say goodbye.
struct DeathCase
{
    const char *name;
    const char *crashOn;
    const char *death;
    // As the report names it.
    const char *signal;
};

class HookVideoDeath : public HookVideo, public ::testing::WithParamInterface<DeathCase>
{
};

TEST_P(HookVideoDeath, AnAutThatDiesMidRecordingLeavesAPlayableVideoUpToItsLastFrame)
{
    if (*GetParam().crashOn)
        setAutEnvironment(QStringLiteral("ADDRESSBOOK_CRASH_ON"), QString::fromLatin1(GetParam().crashOn));
    testCase(QStringLiteral("function main() {\n"
                            "    var app = startApplication(\"addressbook\");\n"
                            "    test.compare(waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"}).rowCount, 0, \"empty\");\n"
                            // Frames after the first are in the file before the death.
                            "    var server = connectToServer();\n"
                            "    var begun = server.pathProperty(\"%2\", \"size\");\n"
                            "    for (var i = 0; i < 600 && server.pathProperty(\"%2\", \"size\") <= begun; ++i)\n"
                            "        snooze(0.1);\n"
                            "    try {\n"
                            "    %1"
                            "    } catch (e) {\n"
                            "        test.log(\"died: \" + e);\n"
                            "    }\n"
                            "    for (var i = 0; i < 600 && app.isRunning; ++i)\n"
                            "        snooze(0.1);\n"
                            "    test.verify(!app.isRunning, \"the AUT is gone\");\n"
                            "}\n")
                 .arg(QString::fromLatin1(GetParam().death), path(QStringLiteral("results/video_addressbook_1.mp4"))));
    const ProcessRun run = runSuite({"--enable-video-capture", "--video-retain", "always", "--no-failure-screenshots",
                                     "--resultdir", path("results")});
    ASSERT_NE(run.exitCode, -1000) << "the run hung\n" << run.err.toStdString();
    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"pass|Comparison: empty|"}).size(), 1) << joined(lines);
    EXPECT_EQ(linesWith(lines, {"pass|Verification: the AUT is gone"}).size(), 1) << joined(lines);
    const QStringList died = linesWith(lines, {"fatal|AUT Crashed|", "addressbook"});
    ASSERT_EQ(died.size(), 1) << joined(lines);
    EXPECT_TRUE(died.first().contains(QLatin1String(GetParam().signal))) << joined(lines);
    // It had connected: it died in the middle of its test, not at its start.
    EXPECT_FALSE(died.first().contains(QLatin1String("before it connected"))) << joined(lines);
    // Nobody is left to confirm the end of the video; that is no failure of the capture.
    EXPECT_TRUE(linesWith(lines, {"Video capture of"}).isEmpty()) << joined(lines);

    const QStringList videos = files(runs().value(0), QStringLiteral(".mp4"));
    ASSERT_EQ(videos.size(), 1) << joined(lines) << run.err.toStdString();
    const VideoFacts facts = probe(videos.first());
    EXPECT_EQ(facts.codec, QLatin1String("h264"));
    EXPECT_GE(facts.frames, 2);
    const QImage frame = lastFrame(videos.first(), path("frame.png"));
    ASSERT_FALSE(frame.isNull()) << "no frame decoded from " << videos.first().toStdString();
    EXPECT_GT(difference(frame, QImage(frame.size(), QImage::Format_RGB32)), 40.0);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, HookVideoDeath,
    ::testing::Values(DeathCase{"Crash", "newAction",
                                "    activateItem(waitForObject({type: \"QMenuBar\"}), \"File|New\");\n", "SIGSEGV"},
                      DeathCase{"Sigkill", "",
                                "    server.execute([\"kill\", \"-KILL\", \"\" + app.pid]);\n", "SIGKILL"}),
    [](const ::testing::TestParamInfo<DeathCase> &param) { return std::string(param.param.name); });

TEST_F(HookVideo, ADiskThatFillsUpMidRecordingEndsTheCaptureWithTheSystemsReasonAndKeepsTheRest)
{
    // A file size limit on the runners stands in for the full disk: the video stops growing
    // at it, as on a full disk, whoever runs the test. The reports stay far below it.
    const rlim_t limit = 64 * 1024;
    const QString video = path(QStringLiteral("results/video_addressbook_1.mp4"));
    // The script waits for the capture's failure where the user would see it: the video that
    // had begun is emptied, because without its index it plays nowhere.
    testCase(QStringLiteral("function main() {\n"
                            "    var app = startApplication(\"addressbook\");\n"
                            "    test.compare(waitForObject({type: \"QTableWidget\", objectName: \"contactTable\"}).rowCount, 0, \"empty\");\n"
                            "    var server = connectToServer();\n"
                            "    test.verify(server.pathProperty(\"%1\", \"size\") > 0, \"the video has begun\");\n"
                            "    for (var i = 0; i < 1200 && server.pathProperty(\"%1\", \"size\") > 0; ++i)\n"
                            "        snooze(0.1);\n"
                            "    test.verify(app.isRunning, \"the application goes on\");\n"
                            "}\n")
                 .arg(video));
    LimitedProcess process;
    process.setFileSizeLimit(limit);
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral(PRAVIKRUNNER_PATH),
                  {"--testsuite", "suite", "--local", "--reportgen", "json," + path("r.json"), "--enable-video-capture",
                   "--video-retain", "always", "--resultdir", path("results")});
    const ProcessRun run = finishProcess(process, kHookRunLimitMs);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QStringList lines = results();
    EXPECT_EQ(linesWith(lines, {"pass|Comparison: empty|"}).size(), 1) << joined(lines);
    EXPECT_EQ(linesWith(lines, {"pass|Verification: the video has begun|"}).size(), 1) << joined(lines);
    EXPECT_EQ(linesWith(lines, {"pass|Verification: the application goes on|"}).size(), 1) << joined(lines);
    EXPECT_EQ(linesWith(lines, {"warning|Video capture of 'addressbook' failed|Error during writing compressed video "
                                "frame: File too large"})
                  .size(),
              1)
        << joined(lines);
    // No broken file passes for a video, in the report or in the folder.
    EXPECT_TRUE(files(runs().value(0), QStringLiteral(".mp4")).isEmpty()) << joined(lines);
    EXPECT_EQ(QDir(path("results")).entryList({"*.mp4"}, QDir::Files), QStringList());
}

} // namespace
} // namespace Pravik::Testing
