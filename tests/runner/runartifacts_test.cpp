// What a run leaves beside its report: coverage reports written into the result directory and
// attached to the test result (and warned about when a run ends with some still unwritten),
// videos kept or deleted by the verdict, the screen recordings scripts start, and the trace
// pictures taken after input actions.

#include "runner/applicationcontexts.h"
#include "interpreter/backgroundtask.h"
#include "runner/runartifacts.h"
#include "runner/runconfiguration.h"
#include "runner/runnersocketinterface.h"
#include "ipc/tracemessages.h"
#include "ipc/ipc.h"
#include "shared/uiabstraction/recordwriter.h"
#include "shared/uiabstraction/uielement.h"
#include "testlib/testresult.h"

#include "support/filesizelimit.h"
#include "support/messagecapture.h"
#include "support/scopedapplication.h"
#include "support/tracepicturecoder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

namespace Pravik {
namespace {

using UIAbstraction::RecordWriter;
using UIAbstraction::StreamType;
using UIAbstraction::UIElement;

QByteArray element(const QString &id)
{
    return RecordWriter::elementAdded(UIElement(id));
}

// A run's artifacts without a runner: the AUT calls they make are listed, not sent.
struct ArtifactsFixture
{
    RunConfiguration configuration;
    ApplicationContexts contexts;
    QStringList calls;
    RunArtifacts artifacts{configuration, contexts, [this](int appid, const QString &name, const ArgumentList &) {
                               calls << QStringLiteral("%1 %2").arg(name).arg(appid);
                               return FunctionCallResult<QVariant>(QVariant());
                           }};
};

QStringList attachments(const TestResult &result, const QString &message)
{
    QStringList files;
    for (const ResultEntry &entry : result.record().testCases.at(0).entries) {
        if (entry.message == message)
            files << entry.file;
    }
    return files;
}

TEST(RunArtifactsCoverage, EachStoreBecomesAnAttachedReportInTheResultDirectoryAfterEachAutFlushed)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    ArtifactsFixture run;
    run.configuration.resultDirectory = dir.path();
    run.configuration.uiCoverage = true;
    run.contexts.add(SharedPtr<ApplicationContext>(new ApplicationContext(3, QStringLiteral("addressbook"))));
    TestResult result;
    result.start(QStringLiteral("tst_coverage"), QDir(dir.path()), QString(), QString());
    run.artifacts.receiveCoverage(3, StreamType::ElementAdded, element(QStringLiteral("a")));
    run.artifacts.receiveCoverage(1, StreamType::ElementAdded, element(QStringLiteral("b")));
    run.artifacts.exportCoverage(&result);

    EXPECT_EQ(run.calls, QStringList{QStringLiteral("flushUiCoverage 3")});
    EXPECT_TRUE(run.artifacts.coverageStores().isEmpty());
    const QStringList attached = attachments(result, QStringLiteral("GUI Coverage Result"));
    const QDir results(dir.path());
    EXPECT_EQ(attached, (QStringList{results.absoluteFilePath(QStringLiteral("coverage_1.xml")),
                                     results.absoluteFilePath(QStringLiteral("coverage_3.xml"))}));
    for (const QString &file : attached)
        EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
}

// A report that cannot be written (no result folder; a full disk) is said with the system's
// reason, fails the export, leaves no part of itself, and its store stays.
TEST(RunArtifactsCoverage, AReportThatCannotBeWrittenIsSaidAndItsStoreKept)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    Testing::MessageCapture capture;
    {
        ArtifactsFixture run;
        run.configuration.resultDirectory = dir.filePath(QStringLiteral("missing"));
        run.artifacts.receiveCoverage(2, StreamType::ElementAdded, element(QStringLiteral("a")));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(run.artifacts.exportCoverage(nullptr));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "pravikrunner: Failed to export coverage results: Failed to open file '"
                           + dir.filePath(QStringLiteral("missing/coverage_2.xml")).toStdString()
                           + "': No such file or directory\n");
        EXPECT_TRUE(run.artifacts.coverageStores().store(2));

        // A report larger than the limit, the message on standard error not.
        run.artifacts.receiveCoverage(2, StreamType::ElementAdded, element(QString(2000, QLatin1Char('b'))));
        run.configuration.resultDirectory = dir.path();
        bool exported = true;
        testing::internal::CaptureStderr();
        {
            const Testing::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.active());
            exported = run.artifacts.exportCoverage(nullptr);
        }
        err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(exported);
        EXPECT_EQ(err, "pravikrunner: Failed to export coverage results: Failed to write file '"
                           + dir.filePath(QStringLiteral("coverage_2.xml")).toStdString() + "': File too large\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(run.artifacts.coverageStores().store(2));
    }
    EXPECT_TRUE(Testing::logged(QStringLiteral("Runner::~Runner: Some UI Coverage results where not exported")));
}

// Without --video-retain all (keepPassingVideos off) a video waits for the verdict: a failed
// test case attaches it, a passing one deletes the file. With it, it is attached at once.
struct VideoRetentionCase
{
    const char *name;
    bool keepPassingVideos;
    bool failed;
    bool attached;
    bool fileKept;
};

class RunArtifactsVideos : public testing::TestWithParam<VideoRetentionCase>
{
};

TEST_P(RunArtifactsVideos, AreKeptOrDeletedByTheVerdict)
{
    const VideoRetentionCase &c = GetParam();
    QTemporaryDir dir;
    ArtifactsFixture run;
    run.configuration.keepPassingVideos = c.keepPassingVideos;
    const QString video = dir.filePath(QStringLiteral("video_1.mp4"));
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TestResult result;
    result.start(QStringLiteral("tst_video"), QDir(dir.path()), QString(), QString());

    run.artifacts.addVideo(&result, QStringLiteral("Video of addressbook"), video, LineInfo(), QDateTime(), 1000);
    run.artifacts.settleVideos(&result, c.failed);
    // Settling twice settles nothing more.
    run.artifacts.settleVideos(&result, c.failed);

    const QStringList attached = attachments(result, QStringLiteral("Video of addressbook"));
    EXPECT_EQ(attached, c.attached ? QStringList{video} : QStringList());
    EXPECT_EQ(QFileInfo::exists(video), c.fileKept);
}

INSTANTIATE_TEST_SUITE_P(Retention, RunArtifactsVideos,
                         testing::Values(VideoRetentionCase{"HeldBackAndAttachedOnFailure", false, true, true, true},
                                         VideoRetentionCase{"HeldBackAndDeletedOnPass", false, false, false, false},
                                         VideoRetentionCase{"KeptAtOnceOnPass", true, false, true, true}),
                         [](const testing::TestParamInfo<VideoRetentionCase> &row) { return std::string(row.param.name); });

// A capture that only says whether it was stopped and how.
class FakeCapture : public BackgroundTask
{
public:
    FunctionCallResult<void> stop(const QString &message, const std::vector<LineInfo> &) override
    {
        stops << message;
        return FunctionCallResult<void>();
    }
    QStringList stops;
};

TEST(RunArtifactsScreenRecordings, StoppingReleasesEachCaptureOnceAndASecondRecordingIsRefused)
{
    ArtifactsFixture run;
    SharedPtr<ApplicationContext> context(new ApplicationContext(3, QStringLiteral("addressbook")));
    run.contexts.add(context);
    auto *capture = new FakeCapture;
    context->videoCapture = QSharedPointer<BackgroundTask>(capture);
    QSharedPointer<BackgroundTask> keep = context->videoCapture;

    QPointer<QBuffer> output = new QBuffer;
    const auto refused = run.artifacts.recordScreen(context, output, nullptr, nullptr);
    EXPECT_EQ(refused.errorText(), QStringLiteral("AUT is already recording the screen contents"));
    // The device belongs to the capture that was not made.
    EXPECT_TRUE(output.isNull());

    run.artifacts.stopScreenRecordings(QStringLiteral("Video capture terminated by test end"));
    run.artifacts.stopScreenRecordings(QStringLiteral("again"));
    EXPECT_EQ(capture->stops, QStringList{QStringLiteral("Video capture terminated by test end")});
    EXPECT_FALSE(context->videoCapture);
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

// FFmpeg and the hundred libraries its codecs need cost a test case's runner about 50 ms to
// load; they come with the screen capture library, loaded when a test first records.
TEST(RunArtifactsVideoLibrary, TheRunnerMapsNoVideoEncoderUntilARecordingStarts)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("libpravikrunner.so"));
    EXPECT_FALSE(mapped.contains("libavcodec")) << "a library of the runner links FFmpeg";
    EXPECT_FALSE(mapped.contains("libpravikscreencapture")) << "a library of the runner links the screen capture";
}

} // namespace
} // namespace Pravik

namespace Pravik {
namespace {

// An AUT connection that stays open, for the pictures asked of it (unless a test closes it).
class OpenConnection : public RunnerSocketInterface
{
public:
    QString peerHost() const override { return QString(); }
    quint16 peerPort() const override { return 0; }
    bool isOpen() const override { return open; }
    bool open = true;
    IPC *ipc() const override { return &m_ipc; }
    void close() override {}

private:
    mutable IPC m_ipc{NullMessageChannel(), AsyncIPC::ClientData(), nullptr};
};

// The hook's answer to "rawScreenshot": a 64x48 picture.
QVariant screenshotAnswer()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return QVariantMap{{QStringLiteral("image"), qCompress(bmp)},
                       {QStringLiteral("transform"), QVariantList{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}},
                       {QStringLiteral("density"), 1.0}};
}

struct TraceFixture
{
    explicit TraceFixture(const QString &resultDirectory, TraceMode mode)
    {
        configuration.resultDirectory = resultDirectory;
        configuration.trace = mode;
        SharedPtr<ApplicationContext> context(new ApplicationContext(4, QStringLiteral("addressbook")));
        context->socket = &connection;
        contexts.add(context);
        contexts.setCurrent(context);
        result.start(QStringLiteral("tst_trace"), QDir(resultDirectory), QString(), QString());
    }

    // A step of the test case as the interpreter makes one, with the picture taken after it.
    void act(const QString &action)
    {
        TestStep step;
        step.action = action;
        step.time = QDateTime::currentDateTimeUtc();
        step.picture = artifacts.tracePicture(&result, action);
        result.addStep(step);
    }

    QStringList warnings() const
    {
        QStringList found;
        for (const ResultEntry &entry : result.record().testCases.back().entries) {
            if (entry.type == ResultType::Warning)
                found << entry.message + QStringLiteral(": ") + entry.detail;
        }
        return found;
    }

    // With hookSends, a hook that sends its pictures itself: each input action that reaches
    // it is followed by a picture the runner does not wait for; the last ones may come only
    // when the runner asks it to flush. The action shows picture after it; delivered: before
    // the runner asks for the rest at the test case's end.
    void actInHook(const QString &action, const QImage &picture, bool delivered)
    {
        const SharedPtr<ApplicationContext> context = contexts.current();
        ++context->inputActions;
        screen = picture;
        const bool started = !traceCalls.isEmpty();
        act(action);
        // The picture of the action that started the trace is the one starting took.
        if (started)
            held.push_back(Testing::tracePicture(context->inputActions, picture, picture.rect()));
        if (delivered)
            deliver();
    }
    void deliver()
    {
        for (const TraceMessages::Picture &picture : std::exchange(held, {}))
            artifacts.receiveTracePicture(contexts.current(), TraceMessages::picture(picture));
    }

    RunConfiguration configuration;
    ApplicationContexts contexts;
    OpenConnection connection;
    bool grabFails = false;
    int grabs = 0;
    bool hookSends = false;
    QImage screen;
    std::vector<TraceMessages::Picture> held;
    QStringList traceCalls;
    TestResult result;
    RunArtifacts artifacts{configuration, contexts, [this](int, const QString &name, const ArgumentList &args) {
                               if (hookSends && name == TraceMessages::StartName) {
                                   traceCalls << name + QLatin1Char(' ') + args.at(0).toString();
                                   held.push_back(Testing::tracePicture(args.at(0).toUInt(), screen, screen.rect()));
                                   return FunctionCallResult<QVariant>(true);
                               }
                               if (hookSends && name == TraceMessages::FlushName) {
                                   traceCalls << name;
                                   deliver();
                                   return FunctionCallResult<QVariant>(true);
                               }
                               ++grabs;
                               if (name != QLatin1String("rawScreenshot") || grabFails)
                                   return FunctionCallResult<QVariant>::failure(QStringLiteral("the window is gone"));
                               return FunctionCallResult<QVariant>(screenshotAnswer());
                           }};
};

// A picture that cannot be had is said once per test case as a warning, never as a failure;
// a test case that passed under on-failure leaves no picture, one that failed keeps them.
TEST(RunArtifactsTrace, PicturesFollowTheVerdictAndAMissingOneIsAWarningOnly)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    {
        TraceFixture run(dir.path(), TraceMode::OnFailure);
        run.grabFails = true;
        run.act(QStringLiteral("clickButton"));
        run.act(QStringLiteral("type"));
        EXPECT_EQ(run.warnings(), QStringList{QStringLiteral("Could not take the trace picture after clickButton: "
                                                             "The call failed")});
        EXPECT_FALSE(run.result.hasFailure());
        run.grabFails = false;
        run.act(QStringLiteral("clickButton"));
        run.artifacts.settleTrace(&run.result, false);
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("trace_*")}).isEmpty());
        for (const TestStep &step : run.result.record().testCases.back().steps)
            EXPECT_TRUE(step.picture.isEmpty()) << qPrintable(step.action);
    }
    {
        TraceFixture run(dir.path(), TraceMode::OnFailure);
        run.act(QStringLiteral("clickButton"));
        run.act(QStringLiteral("type"));
        run.artifacts.settleTrace(&run.result, true);
        const std::vector<TestStep> &steps = run.result.record().testCases.back().steps;
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].picture, QDir(dir.path()).absoluteFilePath(QStringLiteral("trace_addressbook_1.png")));
        EXPECT_EQ(QImage(steps[1].picture).size(), QSize(64, 48));
        EXPECT_TRUE(run.warnings().isEmpty()) << qPrintable(run.warnings().join(QLatin1Char('\n')));
    }
    {
        TraceFixture run(dir.path(), TraceMode::Off);
        run.act(QStringLiteral("clickButton"));
        EXPECT_EQ(run.grabs, 0);
    }
}

// A picture that cannot be written (a full disk) is found when the test case ends: a warning,
// no part of the file, and its step without it.
TEST(RunArtifactsTrace, APictureThatCannotBeSavedIsAWarningAndLeavesNothing)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    TraceFixture run(dir.path(), TraceMode::On);
    {
        const Testing::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        run.act(QStringLiteral("clickButton"));
        run.artifacts.settleTrace(&run.result, false);
    }
    const QStringList warnings = run.warnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Could not save a trace picture: ") + dir.path())) << qPrintable(warnings[0]);
    EXPECT_TRUE(run.result.record().testCases.back().steps.at(0).picture.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(run.result.hasFailure());
}

// Each picture lands with the action it followed: one sent before the end, one that came
// only when the runner asked at the end, and one of an action the runner refused before it
// reached the application (asked for at once).
TEST(RunArtifactsSentTrace, PicturesLandWithTheirStepsAlsoTheLastOneBeforeAFailure)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    TraceFixture run(dir.path(), TraceMode::OnFailure);
    run.hookSends = true;
    run.actInHook(QStringLiteral("clickButton"), Testing::filled(QSize(30, 20), Qt::red), true);
    run.act(QStringLiteral("type")); // refused by the runner: never reached the hook
    run.actInHook(QStringLiteral("mouseClick"), Testing::filled(QSize(30, 20), Qt::blue), false);
    EXPECT_EQ(run.grabs, 1);
    run.artifacts.settleTrace(&run.result, true);

    EXPECT_EQ(run.traceCalls, QStringList({"startTrace 1", "flushTrace"}));
    const std::vector<TestStep> &steps = run.result.record().testCases.back().steps;
    ASSERT_EQ(steps.size(), 3u);
    const QColor expected[] = {Qt::red, Qt::darkCyan, Qt::blue};
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_FALSE(steps[i].picture.isEmpty()) << steps[i].action.toStdString();
        EXPECT_EQ(QImage(steps[i].picture).pixelColor(2, 2), expected[i]) << steps[i].action.toStdString();
    }
    EXPECT_EQ(QFileInfo(steps[0].picture).fileName(), QStringLiteral("trace_addressbook_1.png"));
    EXPECT_TRUE(run.warnings().isEmpty()) << qPrintable(run.warnings().join(QLatin1Char('\n')));
}

// A passing test case under on-failure waits for nothing and writes nothing; under on, an
// application that ended before it sent its last picture leaves that step without one and
// one warning, and nothing waits for it.
TEST(RunArtifactsSentTrace, APassLeavesNothingAndAnEndedApplicationsLastPictureIsAWarning)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    {
        TraceFixture run(dir.path(), TraceMode::OnFailure);
        run.hookSends = true;
        run.actInHook(QStringLiteral("clickButton"), Testing::filled(QSize(30, 20), Qt::red), false);
        run.artifacts.settleTrace(&run.result, false);
        EXPECT_EQ(run.traceCalls, QStringList({"startTrace 1"}));
        EXPECT_TRUE(run.result.record().testCases.back().steps.at(0).picture.isEmpty());
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
    {
        TraceFixture run(dir.path(), TraceMode::On);
        run.hookSends = true;
        run.actInHook(QStringLiteral("clickButton"), Testing::filled(QSize(30, 20), Qt::red), true);
        run.actInHook(QStringLiteral("closeWindow"), Testing::filled(QSize(30, 20), Qt::blue), false);
        run.connection.open = false;
        run.held.clear();
        run.artifacts.settleTrace(&run.result, false);
        EXPECT_EQ(run.traceCalls, QStringList({"startTrace 1"}));
        const std::vector<TestStep> &steps = run.result.record().testCases.back().steps;
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(QImage(steps[0].picture).pixelColor(2, 2), QColor(Qt::red));
        EXPECT_TRUE(steps[1].picture.isEmpty());
        EXPECT_EQ(run.warnings(), QStringList{QStringLiteral("Could not take the trace picture after closeWindow: "
                                                             "the application ended before it sent the picture")});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trace_addressbook_1.png")});
    }
}

} // namespace
} // namespace Pravik
