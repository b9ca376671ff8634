#pragma once

#include "testlib/childprocess.h"
#include "testlib/testlibexport.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace Pravik {

class TestResult;
struct TestCaseRecord;

// A test suite directory: its suite.conf and its test cases (the tst_* directories).
// The configuration is read once, at construction. A problem with it does not throw the
// suite away: every key that could be read keeps its value, the others their default, and
// hasConfigLoadError() tells, with messages naming the file and line.
//
// The setters hold what the test-suite mode's command line overrides for a run.
class PRAVIK_TESTLIB_EXPORT TestSuite
{
public:
    // settingsGroup "" reads the plain keys; "/Name" lets keys written "Name/KEY" override them.
    explicit TestSuite(const QDir &directory, const QString &settingsGroup = QString());

    QDir directory() const { return m_directory; }
    QString name() const { return m_directory.dirName(); }
    QString configFilePath() const;

    bool hasConfigLoadError() const { return !m_errors.isEmpty(); }
    // Every problem, one per line.
    QString configLoadErrorMsg() const { return m_errors.join(QLatin1Char('\n')); }

    // The AUT override of the command line when given, else AUT.
    QString aut() const;
    QString defaultLanguage() const { return m_language; }
    QStringList wrappers() const { return m_wrappers; }
    // Absolute path of the object map (default objects.map in the suite).
    QString objectMap() const { return m_objectMap; }
    int namingScheme() const { return m_namingScheme; }
    // -1 when suite.conf gives no VERSION.
    int version() const { return m_version; }
    bool implicitAutStart() const { return m_implicitAutStart; }
    // As written, relative to the suite directory; the command line's when given.
    QString envVarFileName() const;
    QString classPath() const { return m_classPath; }
    // "CLASSPATH=<value>" for an AUT's environment, empty without CLASSPATH.
    QString classPathEnvironment() const;
    QString cwd() const { return m_cwd; }
    bool hookSubProcesses() const { return m_hookSubProcesses; }
    bool useWhiteList() const { return m_useWhiteList; }
    // The command line's launcher and arguments when given, else LAUNCHER and LAUNCHER_ARGS.
    QString applicationLauncher() const;
    QStringList applicationLauncherArgs() const;
    // SETTING.<name> entries by name.
    QMap<QString, QString> testSettingsValues() const { return m_settings; }
    // Password by key, already taken from where PASSWORD.<key> points to.
    QMap<QString, QString> passwords() const { return m_passwords; }

    // Names of the test case directories: those TEST_CASES lists in its order, then the
    // other tst_* directories sorted.
    QStringList testCases() const;
    // The tst_* directories whose names the locale's encoding cannot carry (file names are
    // bytes; "tst_caf\xE9" in a UTF-8 locale): no runner can be handed their path. Each is
    // given readably, its undecodable bytes as \xNN, sorted.
    QStringList undecodableTestCases() const;

    // "js" for JavaScript (name or extension, any case); empty for a language we do not run.
    static QString extensionForLanguage(const QString &language);
    static QStringList supportedLanguages();

    void setAutOverride(const QString &aut) { m_autOverride = aut; }
    void setApplicationLauncher(const QString &launcher) { m_launcherOverride = launcher; }
    void setApplicationLauncherArgs(const QStringList &arguments) { m_launcherArgsOverride = arguments; }
    void setEnvVarFileName(const QString &fileName) { m_envVarFileOverride = fileName; }
    void setScriptArguments(const QStringList &arguments) { m_scriptArguments = arguments; }
    QStringList scriptArguments() const { return m_scriptArguments; }
    void setSkippedTestCases(const QStringList &names) { m_skippedTestCases = names; }
    QStringList skippedTestCases() const { return m_skippedTestCases; }
    void setTags(const QStringList &tags) { m_tags = tags; }
    QStringList tags() const { return m_tags; }
    void setVideoCapture(bool enabled) { m_videoCapture = enabled; }
    // Passed on as --video-retain always; otherwise on-failure.
    void setKeepPassingVideos(bool keep) { m_keepPassingVideos = keep; }
    // Off: passed on as --no-failure-screenshots.
    void setFailureScreenshots(bool on) { m_failureScreenshots = on; }
    bool videoCapture() const { return m_videoCapture; }
    void setUiCoverage(bool enabled) { m_uiCoverage = enabled; }
    bool uiCoverage() const { return m_uiCoverage; }
    void setUiCoverageImages(bool enabled) { m_uiCoverageImages = enabled; }
    // Where a run keeps its test cases' reports while it merges them (the system's temporary
    // folder unless set).
    void setScratchDirectory(const QString &directory) { m_scratchDirectory = directory; }
    // How many test cases run at once (1 unless set). Their results, progress lines and
    // reports come in the order of a run of one at a time.
    void setJobs(int jobs) { m_jobs = qMax(1, jobs); }
    int jobs() const { return m_jobs; }
    // One X display for each job: the test cases that job runs get DISPLAY set to it, for
    // their runner and (through --envvar) their AUTs. Empty: everything keeps ours.
    void setJobDisplays(const QStringList &displays) { m_jobDisplays = displays; }
    // Runs only shard `index` (1..count) of the selected test cases; count 0: all of them.
    // durations (seconds by test case name, from an earlier run) balance the shards.
    void setShard(int index, int count, const QHash<QString, double> &durations = {});

    struct RunStatus
    {
        // The application was asked to exit during the run (a console signal): the running
        // test case was stopped and the run ended with what it had collected.
        bool interrupted = false;
        int interruptCode = 0; // the exit code the application was asked for
    };

    // Runs the selected test cases (testCases empty: all; then --skip-testcase and --tags
    // filter them, and a non-zero randomSeed shuffles them) one pravikrunner process each,
    // and merges every process's report into result. timeoutSeconds 0: no limit. retry: how
    // often a failing test case runs again. abortOnFail: the first failing test case ends
    // the run; the rest are recorded as skipped. One progress line per test case run, with an
    // estimate of the time left. When all run, each undecodable test case follows as an
    // error, whatever the filters: it cannot run, and must not vanish. With setJobs() several
    // run at once, and everything still comes in this order; with setShard() only the
    // shard's test cases run, and the result names the shard for a later merge.
    RunStatus run(const QString &serverHost, quint16 serverPort, TestResult *result, const QStringList &testCases,
                  const QString &resultDirectory, double snoozeFactor, unsigned timeoutSeconds, bool abortOnFail,
                  unsigned retry, quint32 randomSeed, const QStringList &environmentEntries, bool interactive);

    // Records the test case testCaseName in a pravikrunner process that talks to the user on
    // our standard streams. Answers its exit code (-1 when it could not start or crashed).
    int record(bool disableEventCompression, bool useWaitFor, bool useScriptedObjectMap,
               const QString &testCaseName, const QStringList &testData, const QString &serverHost,
               quint16 serverPort, const QStringList &environmentEntries);

    // The test cases run() would execute, in that order.
    QStringList selectedTestCases(const QStringList &testCases, quint32 randomSeed) const;
    // The same for every shard together: the order the shards' reports are merged in.
    QStringList selectedTestCasesOfAllShards(const QStringList &testCases, quint32 randomSeed) const;

    // The installation's bin/pravikrunner unless set.
    QString runnerProgram() const;
    void setRunnerProgram(const QString &program) { m_runnerProgram = program; }
    // How long a stopped test case may take to end after TERM before it is killed.
    void setKillGracePeriodMs(int ms) { m_killGraceMs = ms; }
    // Where progress lines and the random seed go; standard error unless set.
    void setProgressOutput(std::function<void(const QString &line)> output) { m_progressOutput = std::move(output); }

private:
    void load(const QString &settingsGroup);
    void apply(const QString &key, const QString &value, int line);
    bool readBool(const QString &key, const QString &value, int line, bool *out);
    bool readNumber(const QString &key, const QString &value, int line, int *out);
    void readPassword(const QString &key, const QString &name, const QString &value, int line);
    void error(int line, const QString &reason);
    void progress(const QString &line) const;
    // The raw names of the tst_* directories, the decodable ones in *names.
    void scanTestCaseDirectories(QStringList *names, QStringList *undecodable) const;
    QStringList childArguments(const QString &serverHost, quint16 serverPort, const QString &testCaseName,
                               const QStringList &environmentEntries) const;
    std::vector<TestCaseRecord> attemptRecords(const QString &name, const QString &reportPath, int attempt,
                                               const QDateTime &start, const ChildProcess::Outcome &outcome,
                                               unsigned timeoutSeconds, QString *status) const;

    QDir m_directory;
    QStringList m_errors;

    QString m_aut;
    QString m_language = QStringLiteral("JavaScript");
    QStringList m_wrappers;
    QString m_objectMap;
    int m_namingScheme = 0;
    int m_version = -1;
    bool m_implicitAutStart = true;
    QString m_envVarFile;
    QString m_classPath;
    QString m_cwd;
    bool m_hookSubProcesses = false;
    bool m_useWhiteList = false;
    QString m_launcher;
    QStringList m_launcherArgs;
    QMap<QString, QString> m_settings;
    QMap<QString, QString> m_passwords;
    QStringList m_listedTestCases;

    QString m_autOverride;
    QString m_launcherOverride;
    QStringList m_launcherArgsOverride;
    QString m_envVarFileOverride;
    QStringList m_scriptArguments;
    QStringList m_skippedTestCases;
    QStringList m_tags;
    bool m_videoCapture = false;
    bool m_keepPassingVideos = false;
    bool m_failureScreenshots = true;
    bool m_uiCoverage = false;
    bool m_uiCoverageImages = false;
    QString m_scratchDirectory;
    int m_jobs = 1;
    QStringList m_jobDisplays;
    int m_shardIndex = 0;
    int m_shardCount = 0;
    QHash<QString, double> m_shardDurations;

    QString m_runnerProgram;
    int m_killGraceMs = 10000;
    std::function<void(const QString &)> m_progressOutput;
};

} // namespace Pravik
