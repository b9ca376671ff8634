#pragma once

#include "runner/runnerexport.h"
#include "runner/runswitches.h"
#include "runner/tracemode.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <vector>

namespace Pravik {

class TestSuite;
struct TestCaseOptions;

// What one run of a Runner is configured with: the suite's suite.conf where there is one,
// the command line over it. A plain value, so that a driver builds it in one place and the
// rules of what overrides what can be tested without a Runner.
struct PRAVIK_RUNNER_EXPORT RunConfiguration : RunSwitches
{
    QFileInfo testCaseScript;
    // The command line of the AUT that the runner starts itself; empty when the script
    // starts its applications.
    QString aut;
    // Working directory of started AUTs, possibly in the "@app"/"@server" forms.
    QString cwd;
    QString objectMapFileName;
    // Extension of the language recordings are written in ("js").
    QString recordingLanguage;
    QString resultDirectory;
    QString launcher;
    QStringList launcherArguments;
    QStringList defaultWrappers;
    QStringList testData;
    QFileInfo environmentFile;
    QStringList environmentVariables;
    QStringList scriptArguments;
    QStringList tags;
    // Entries "name" or "name,target", in the order given.
    QStringList reportGenerators;
    std::vector<unsigned> scenarioIndices;
    double snoozeFactor = 1.0;
    unsigned retryCount = 0;
    // -1 while neither the suite nor the command line names one.
    int testSuiteVersion = -1;
    int debugLevel = 0;
    bool disableTimeSynchronization = false;
    bool explicitAutStart = false;
    bool ideMode = false;
    // Videos of a test case that passed are kept (--video-retain always) or deleted.
    bool keepPassingVideos = false;
    // A picture after each input action (--trace), kept for failing test cases only by default.
    TraceMode trace = TraceMode::OnFailure;
    // A picture of the AUT beside every failed check and script error (off with
    // --no-failure-screenshots).
    bool failureScreenshots = true;

    // Takes what suite.conf of the suite in suiteDirectory configures for a run. An AUT
    // already given stays; the suite's own comes only with implicit AUT start.
    void applySuite(const TestSuite &suite, const QDir &suiteDirectory);
    // Lays the test-case mode's command line over the configuration: options that were not
    // given leave the suite's values. False, with *error set, for an invalid scenario index.
    bool applyTestCaseOptions(const TestCaseOptions &options, QString *error);
    // A web test without an AUT of its own runs against the browser hook.
    void applyWebCheck();
    // The wrappers the test settings give for that AUT, else the default wrappers.
    QStringList wrappersForApplication(const QString &name) const;
    // The directory above the test case's directory; empty when no script is set.
    QString testSuiteName() const;
};

// Each entry an unsigned decimal; on the first that is not, indices is emptied and the
// answer is false.
PRAVIK_RUNNER_EXPORT bool parseScenarioIndices(const QStringList &entries, std::vector<unsigned> *indices);

} // namespace Pravik
