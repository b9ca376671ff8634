#pragma once

#include "runner/launcherarguments.h"

#include <QString>
#include <QStringList>

namespace Pravik {

class GetOpt;

// The options the test-case and the test-suite modes both have, as given on the command line.
// Each mode registers its own options beside these and checks the values in its own order.
struct RunOptionValues
{
    QString appLauncher, device, envVars, launcherArgs, resultDir, retry, snoozeFactor, webBrowser, webBrowserArgs,
        exitCodeOnFail, videoRetain;
    QStringList envVar, reportGen, tags, testData, aut, scriptArgs;
    bool disableEventCompression = false, disableTimeSync = false, interactive = false, useScriptedObjectMap = false,
         useWaitFor = false, videoCapture = false, noFailureScreenshots = false, uiCoverage = false, uiCoverageImages = false;

    void addTo(GetOpt &parser);

    // The values both modes keep as they are, once the mode's own checks have passed.
    template <typename Options>
    void copyTo(Options *options) const
    {
        options->tags = tags;
        options->testData = testData;
        options->environmentVariables = envVar;
        options->environmentFile = envVars;
        options->applicationLauncher = applicationLauncher(webBrowser, appLauncher);
        options->applicationLauncherArgs = applicationLauncherArguments(launcherArgs, webBrowserArgs, device);
        options->scriptArguments = scriptArgs;
        options->disableEventCompression = disableEventCompression;
        options->interactive = interactive;
        options->useScriptedObjectMap = useScriptedObjectMap;
        options->useWaitFor = useWaitFor;
        options->videoCapture = videoCapture;
        options->noFailureScreenshots = noFailureScreenshots;
        options->uiCoverage = uiCoverage || uiCoverageImages;
        options->uiCoverageImages = uiCoverageImages;
    }
};

} // namespace Pravik
