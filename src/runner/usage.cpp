#include "runner/usage.h"

#include "runner/configactions.h"
#include "runner/optiontables.h"

namespace Pravik {

namespace {

// Up to the options of --testsuite; they, those of --testcase and the configuration actions
// come from their tables.
const char s_usageHead[] = R"usage(
Pravik Test Runner 7.1.0

USAGE:

 Important note:

   Each mode only supports the options listed directly below it.

 Execution / --testsuite mode:

   pravikrunner [server-options] 
)usage";

// Between the options of --testsuite and those of --testcase.
const char s_usageMiddle[] = R"usage(

 Merging the json reports of shards:

   pravikrunner --merge-reports
     [--reportgen <report-generator[,filename|dir]>]*
     [--resultdir <result-directory>]
     [--exitCodeOnFail <exit-code>]
     <json-report>+


 Advanced / --testcase mode:

   pravikrunner [server-options]
)usage";

// From the modes after --testcase up to the options of --record.
const char s_usageModes[] = R"usage(
 Record mode:

   pravikrunner [server-options]
     --testsuite <test-suite-directory>
     --record <test-case-directory>
     [--testdata <testdata>]*
     [--disableEventCompression]
     [--webbrowser <browser>]
     [--webbrowserargs <args>]
     [--applauncher <launcher>]
     [--launcherargs <args>]
     [--device <device>]
     [--aut <aut> <arg>*]

 Other modes:

   pravikrunner [server-options] --record
)usage";

// After the options of --inspect, up to the configuration actions.
const char s_usageRest[] = R"usage(
   pravikrunner [server-options] --config <action> <options>
   pravikrunner [server-options] --info <info-option>
   pravikrunner --help
   pravikrunner --version


 Options, actions, etc.:

   server-options:
     --port <port>
     --host <host>
     --tokenfile <file>
     --debugLog <level>

   info-options:
     androidDevices
     androidInstrumentation
     applications
     attachableApplications
     AUTPMTimeout
     AUTTimeout
     cursorAnimation
     defaultWebBrowser
     iosSimulatorDevices
     javaPath
     responseTimeout
     settingsKey
     webBrowsers
     wrappers

   report-generators:
     html
     json
     json1.1
     json1.2
     junit
     null
     stdout
     resultbay
     xls
     xml
     xml2
     xml2.1
     xml2.2
     xml3
     xml3.1
     xml3.2
     xml3.3
     xml3.4
     xml3.5
     xmljunit

   actions:
)usage";

const char s_usageTail[] = R"usage(
     setAUTTimeout <secs>
     setResponseTimeout <secs>
     setAUTPostMortemTimeout <millisecs>
     setCursorAnimation <on|off>
     setDefaultWebBrowser <browser-id>
     addAUT <aut> <path>
     removeAUT <aut> <path>
     addAttachableAUT <aut> [<host>:]<port>
     removeAttachableAUT <aut> [<host>:]<port>
     setBrowserPath <browser> <executable>
     setGlobalScriptDirs <dir>[,<dir>]*
     getGlobalScriptDirs
     isBrowserExtensionAvailable <browserid> [<browser-executable [<browser-profile-directory>]]
     installBrowserExtension <browserid> [<browser-executable> [<browser-profile-directory>]]
)usage";

} // namespace

QString usageText()
{
    // The raw literals begin with the line break that follows their opening delimiter; where
    // a table's lines come before, that break ends the blank line after them.
    QString text = QString::fromLatin1(s_usageHead + 1);
    text += optionUsage(testSuiteOptionTable());
    text += QString::fromLatin1(s_usageMiddle);
    text += optionUsage(testCaseOptionTable());
    text += QString::fromLatin1(s_usageModes);
    text += optionUsage(recordOptionTable());
    text += QLatin1String("   pravikrunner [server-options] --startapp\n");
    text += optionUsage(startAppOptionTable());
    text += QLatin1String("   pravikrunner [server-options] --inspect\n");
    text += optionUsage(inspectOptionTable());
    text += QString::fromLatin1(s_usageRest + 1);
    for (const GenericConfigAction *action = genericConfigActions; action->name; ++action) {
        text += QLatin1String("     ") + QLatin1String(action->name) + QLatin1Char(' ')
                + QLatin1String(action->argumentHelp) + QLatin1Char('\n');
    }
    text += QString::fromLatin1(s_usageTail + 1);
    return text;
}

} // namespace Pravik
