#pragma once

#include "runner/launcherarguments.h"
#include "runner/runswitches.h"

#include <QString>
#include <QStringList>

namespace Pravik {

// The options the test-case and the test-suite modes both have, as given on the command line
// (optiontables.cpp binds them). Each mode checks the values in its own order.
struct RunOptionValues : RunSwitches
{
    QString appLauncher, device, envVars, launcherArgs, resultDir, retry, snoozeFactor, webBrowser, webBrowserArgs,
        exitCodeOnFail, videoRetain, trace;
    QStringList envVar, reportGen, tags, testData, aut, scriptArgs;
    bool disableTimeSync = false, interactive = false, useScriptedObjectMap = false, useWaitFor = false,
         noFailureScreenshots = false;

    // The values both modes keep as they are, once the mode's own checks have passed.
    template <typename Options>
    void copyTo(Options *options) const
    {
        static_cast<RunSwitches &>(*options) = *this;
        options->uiCoverage = uiCoverage || uiCoverageImages;
        options->tags = tags;
        options->testData = testData;
        options->environmentVariables = envVar;
        options->environmentFile = envVars;
        options->applicationLauncher = applicationLauncher(webBrowser, appLauncher);
        options->applicationLauncherArgs = applicationLauncherArguments(launcherArgs, webBrowserArgs, device);
        options->scriptArguments = scriptArgs;
        options->interactive = interactive;
        options->useScriptedObjectMap = useScriptedObjectMap;
        options->useWaitFor = useWaitFor;
        options->noFailureScreenshots = noFailureScreenshots;
    }
};

// The command line of --testsuite as given.
struct TestSuiteArguments : RunOptionValues
{
    QString suite, random, record, timeout, jobs, displays, shard, shardDurations;
    QStringList skipTestCase, testCase;
    bool abortOnFail = false, local = false;
};

// The command line of --testcase as given.
struct TestCaseArguments : RunOptionValues
{
    QString testCase, cwd, lang, naming, objectMap, suiteVersion, suiteDir, url;
    QStringList scenarioByIndex, wrapper;
    bool debug = false, explicitAutStart = false, hookSubProcesses = false, ide = false, ideHighlight = false,
         record = false, useWhiteList = false;
};

// The command line of --record (the recorder of running AUTs) as given.
struct RecordArguments
{
    QString lang, objectMap, outFile, suiteDir;
    QStringList autIds, autUris, testData;
    bool disableEventCompression = false, disableTimeSync = false, recordStart = false,
         useScriptedObjectMap = false, useWaitFor = false;
};

// The command line of --startapp as given.
struct StartAppArguments
{
    QString appLauncher, attach, cwd, device, envVars, launcherArgs, suiteDir, url, webBrowser, webBrowserArgs;
    QStringList envVar, wrapper, aut;
    bool hookSubProcesses = false, useWhiteList = false, noUrl = false;
};

// The command line of --inspect as given.
struct InspectArguments
{
    QString autId, suiteDir, aut, attach;
    bool useScriptedObjectMap = false;
};

} // namespace Pravik
