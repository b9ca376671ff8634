#pragma once

#include "interpreter/runnerartifacts.h"
#include "interpreter/runnerfacets.h"
#include "interpreter/runnertestrun.h"
#include "runner/runnerexport.h"
#include "runner/runsession.h"
#include "testlib/lineinfo.h"

#include <QAtomicInt>
#include <QString>
#include <QStringList>

class QThread;

namespace Pravik {

class TestResult;

// The test runner: a run session with a test script. It serves the script interpreter through
// its facets, runs the test case and ends it with its report. The process settings the entry
// fixed before any mode ran come with its constructor.
class PRAVIK_RUNNER_EXPORT Runner : public RunSession,
                                   public RunnerTestRun,
                                   public RunnerArtifacts
{
    Q_OBJECT

public:
    explicit Runner(RunnerMode mode, const ProcessSettings &process = ProcessSettings());
    // A test case run; starts the dispatcher thread, which the destructor stops.
    Runner(const QStringList &reportGenerators, const QString &aut, const QStringList &wrappers,
           const QStringList &testData, bool debug, const ProcessSettings &process = ProcessSettings());
    ~Runner() override;

    void addReportGenerator(const QString &name, const QString &target);
    // Each entry an unsigned decimal; on the first that is not, the indices are cleared and
    // the answer is false.
    bool setScenarioIndices(const QStringList &indices)
    {
        return parseScenarioIndices(indices, &m_config.scenarioIndices);
    }

    QThread *dispatcherThread() const { return m_dispatcherThread; }

    // The runner as the script interpreter sees it: the services that serve a facet alone
    // stand for it, the runner for the rest.
    RunnerFacets facets() { return {&m_objectModel, &m_applications, &m_objectLookup, &m_remoteHost, this, this}; }

    // RunnerTestRun: the script's.
    void snooze(double seconds) override { m_script.snooze(seconds); }
    void addStep(TestStep step) override;

    // RunnerArtifacts
    QString resultDirectory() override { return m_config.resultDirectory; }
    FunctionCallResult<QSharedPointer<BackgroundTask>> recordScreen(const SharedPtr<ApplicationContext> &context,
                                                                    QIODevice *output) override;
    void addVideoAttachment(TestResult *result, const QString &description, const QString &filePath,
                            const LineInfo &location, const QDateTime &stoppedAt, int durationMs) override;
    void attachFailureScreenshot(const LineInfo &location) override;
    QString tracePicture(const QString &action) override;

    // What the runner's own parts ask of it; scripts do not reach these.
    // Absolute path of the script; empty when none is set.
    QString currentTestCase();
    // The entry after the first "--device" of the launcher arguments.
    QString currentDevice();
    // The directory above the test case's directory; empty when no script is set.
    QString testSuiteName();

    // A user abort: the result says so, then the AUTs are let go.
    void cleanupClose();
    // A stop asked for from outside (a console signal): the report is written with a fatal
    // entry saying so, the AUTs are killed, and the process ends with code.
    void interrupted(int code);
    // The same stop asked for from another thread while this one may be busy in a script that
    // never returns to an event loop: the script is interrupted at its next statement, and
    // interrupted(code) follows as soon as it has ended.
    void requestInterrupt(int code);

    // For a test case that cannot run at all: writes its report with a fatal entry (message,
    // detail), so that the report says why. False when the report could not be written.
    bool reportNotRun(const QString &message, const QString &detail);

public slots:
    void executeTestCase();

protected:
    void startTestCase() override { executeTestCase(); }

private:
    // Ends the event loop and the test result after the test case has run.
    void finishTestCase(bool recording);

    QThread *m_dispatcherThread = nullptr;
    // Set by requestInterrupt() from another thread; 0 while no stop was asked for.
    QAtomicInt m_interruptCode = 0;
};

} // namespace Pravik
