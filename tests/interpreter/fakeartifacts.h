#pragma once

#include "interpreter/backgroundtask.h"
#include "interpreter/runnerartifacts.h"
#include "testlib/testresult.h"

#include <QIODevice>
#include <QStringList>

#include <vector>

namespace Pravik {

// Artifacts from canned answers: a screen recording answers recordAnswer, videos are
// attached at once, and failure screenshots are only counted by where they were asked for.
class FakeArtifacts : public RunnerArtifacts
{
public:
    explicit FakeArtifacts(QStringList &calls)
        : m_calls(calls)
    {
    }

    QString resultDir;
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordAnswer =
        FunctionCallResult<QSharedPointer<BackgroundTask>>::failure(QStringLiteral("no recording"));
    // What the last recording was given; the test owns it once the recording started.
    QIODevice *recordedDevice = nullptr;
    std::vector<LineInfo> screenshots;
    QStringList tracedActions;
    QString tracePictureAnswer;

    QString resultDirectory() override { return resultDir; }
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &c,
                                                                    QIODevice *output) override
    {
        m_calls.append(QStringLiteral("recordScreen %1").arg(c ? c->appid : -1));
        recordedDevice = output;
        if (recordAnswer.failed())
            delete output;
        return recordAnswer;
    }
    void addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                            const LineInfo &location, const QDateTime &stoppedAt, int durationMs) override
    {
        if (result)
            result->addVideo(description, filePath, location, stoppedAt, durationMs);
    }
    void attachFailureScreenshot(const LineInfo &location) override { screenshots.push_back(location); }
    // Answers tracePictureAnswer for each input action, whose names it keeps.
    QString tracePicture(const QString &action) override
    {
        tracedActions << action;
        return tracePictureAnswer;
    }

private:
    QStringList &m_calls;
};

// A recording that only remembers that it was stopped.
class FakeTask : public BackgroundTask
{
public:
    FunctionCallResult<void> stop(const QString &message, const std::vector<LineInfo> &callStack) override
    {
        const FunctionCallResult<void> result;
        emit stopped(result, message, callStack);
        return result;
    }
};

} // namespace Pravik
