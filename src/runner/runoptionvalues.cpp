/*
 * Registers each command-line option of the run modes with a GetOpt parser, handing it the address
 * of the RunOptionValues field that receives the option's value, list or switch.
 */
#include "runner/runoptionvalues.h"

#include "shared/getopt.h"

#include <utility>

namespace Pravik {

void RunOptionValues::addTo(GetOpt &parser)
{
    // Options bound to a QString each, paired as name and target field; the parser keeps these
    // field pointers, so this object must still exist when parsing happens.
    const std::pair<const char *, QString *> values[] = {
        {"applauncher", &appLauncher},   {"device", &device},
        {"envvars", &envVars},           {"launcherargs", &launcherArgs},
        {"resultdir", &resultDir},       {"retry", &retry},
        {"snoozeFactor", &snoozeFactor}, {"webbrowser", &webBrowser},
        {"webbrowserargs", &webBrowserArgs}, {"exitCodeOnFail", &exitCodeOnFail},
        {"video-retain", &videoRetain},
    };
    for (const auto &value : values)
        parser.addOption(QLatin1String(value.first), value.second);
    // Options bound to a QStringList, registered as repeatable.
    const std::pair<const char *, QStringList *> lists[] = {
        {"envvar", &envVar}, {"reportgen", &reportGen}, {"tags", &tags}, {"testdata", &testData},
    };
    for (const auto &list : lists)
        parser.addRepeatableOption(QLatin1String(list.first), list.second);
    // Options bound to bools; some targets, such as videoCapture and uiCoverage, are RunSwitches
    // fields.
    const std::pair<const char *, bool *> switches[] = {
        {"disableEventCompression", &disableEventCompression},
        {"disableTimeSync", &disableTimeSync},
        {"interactive", &interactive},
        {"useScriptedObjectMap", &useScriptedObjectMap},
        {"useWaitFor", &useWaitFor},
        {"enable-video-capture", &videoCapture},
        {"no-failure-screenshots", &noFailureScreenshots},
        {"enable-ui-coverage", &uiCoverage},
        {"ui-coverage-images", &uiCoverageImages},
    };
    for (const auto &flag : switches)
        parser.addSwitch(QLatin1String(flag.first), flag.second);
    // aut and scriptargs are registered as variable-length options, each filling a QStringList.
    parser.addVarLengthOption(QStringLiteral("aut"), &aut);
    parser.addVarLengthOption(QStringLiteral("scriptargs"), &scriptArgs);
}

} // namespace Pravik
