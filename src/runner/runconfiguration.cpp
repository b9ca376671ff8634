/*
 * Builds a RunConfiguration in two layers: applySuite takes what the suite configures, then
 * applyTestCaseOptions lays the command line over it, each option replacing the suite's value only
 * when it was given. applySuite assigns the working directory, object map and wrappers without
 * condition, so it has to run first for the command line to win. applyWebCheck fills in the
 * browser hook as AUT once wrappers and AUT are known, and parseScenarioIndices converts scenario
 * IDs all or nothing.
 */
#include "runner/runconfiguration.h"

#include "runner/testcaseoptions.h"
#include "testlib/testsettingstype.h"
#include "testlib/testsuite.h"

namespace Pravik {

void RunConfiguration::applySuite(const TestSuite &suite, const QDir &suiteDirectory)
{
    cwd = suite.cwd();
    objectMapFileName = suite.objectMap();
    defaultWrappers = suite.wrappers();
    recordingLanguage = TestSuite::extensionForLanguage(suite.defaultLanguage());
    // Appended, so variables already in the list stay beside the suite's class path entry.
    if (!suite.classPathEnvironment().isEmpty())
        environmentVariables.append(suite.classPathEnvironment());
    if (!suite.envVarFileName().isEmpty())
        environmentFile = QFileInfo(suiteDirectory.absoluteFilePath(suite.envVarFileName()));
    // An AUT set before this call, such as one from the runner's constructor, is never replaced by
    // the suite's.
    if (suite.implicitAutStart() && aut.isEmpty())
        aut = suite.aut();
    // Runs after the wrappers and the AUT are settled, so a suite with a "Web" wrapper and no AUT
    // of its own gets the browser hook.
    applyWebCheck();
    explicitAutStart = !suite.implicitAutStart();
    testSuiteVersion = suite.version();
}

bool RunConfiguration::applyTestCaseOptions(const TestCaseOptions &options, QString *error)
{
    testCaseScript = QFileInfo(options.scriptPath);
    // Assigns only the RunSwitches base part of options; the fields of this struct are untouched
    // by it and set one by one below.
    static_cast<RunSwitches &>(*this) = options;
    disableTimeSynchronization = options.disableTimeSync;
    if (!options.cwd.isEmpty())
        cwd = options.cwd;
    // A null object map means --objectmap was not given; an empty one given on purpose is kept.
    if (!options.objectMap.isNull())
        objectMapFileName = options.objectMap;
    else if (objectMapFileName.isEmpty())
        objectMapFileName = QStringLiteral("../objects.map");
    if (!options.wrappers.isEmpty())
        defaultWrappers = options.wrappers;
    snoozeFactor = options.snoozeFactor;
    // The switch only turns implicit start off; without it the suite's choice stays.
    if (options.explicitAutStart)
        explicitAutStart = true;
    // -1 stands for no version given on the command line, so the suite's version stays.
    if (options.suiteVersion != -1)
        testSuiteVersion = options.suiteVersion;
    if (!options.environmentFile.isEmpty())
        environmentFile = QFileInfo(options.environmentFile);
    if (!options.environmentVariables.isEmpty())
        environmentVariables = options.environmentVariables;
    launcher = options.applicationLauncher;
    launcherArguments = options.applicationLauncherArgs;
    ideMode = options.ide;
    resultDirectory = options.resultDirectory;
    scriptArguments = options.scriptArguments;
    tags = options.tags;
    retryCount = options.retry;
    keepPassingVideos = options.keepPassingVideos;
    trace = options.trace;
    failureScreenshots = !options.noFailureScreenshots;
    // On failure every option above is already applied; only scenarioIndices ends up empty.
    if (!parseScenarioIndices(options.scenarioIndices, &scenarioIndices)) {
        if (error)
            *error = QStringLiteral("Passed an invalid scenario ID");
        return false;
    }
    return true;
}

QStringList RunConfiguration::wrappersForApplication(const QString &name) const
{
    if (TestSettingsType::haveAUTWrappers(name))
        return TestSettingsType::getAUTWrappers(name);
    return defaultWrappers;
}

void RunConfiguration::applyWebCheck()
{
    if (aut.isEmpty() && defaultWrappers.contains(QStringLiteral("Web"), Qt::CaseSensitive))
        aut = QStringLiteral("__pravik__webhook");
}

bool parseScenarioIndices(const QStringList &entries, std::vector<unsigned> *indices)
{
    indices->clear();
    for (const QString &entry : entries) {
        bool ok = false;
        // Base 10 rejects a sign or any non-digit: {"2", "x"} pushes 2, then fails on "x", clears
        // the vector and returns false.
        const uint index = entry.toUInt(&ok, 10);
        if (!ok) {
            indices->clear();
            return false;
        }
        indices->push_back(index);
    }
    return true;
}

QString RunConfiguration::testSuiteName() const
{
    if (testCaseScript.filePath().isEmpty())
        return QString();
    // For a script /s/suite_a/tst_b/test.js the absolute path /s/suite_a/tst_b plus "/.." cleans
    // to /s/suite_a, giving "suite_a".
    return QFileInfo(QDir::cleanPath(testCaseScript.absolutePath() + QStringLiteral("/.."))).fileName();
}

} // namespace Pravik
