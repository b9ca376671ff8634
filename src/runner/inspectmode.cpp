// The --inspect driver: checks the command line and runs an AppInspector.

#include "runner/appinspector.h"

#include "objectmodel/inspector.h"
#include "platform/consolesignalhandler.h"
#include "runner/console.h"
#include "runner/optiontables.h"
#include "shared/getopt.h"
#include "testlib/testsuite.h"

#include <QDir>

namespace Pravik {

namespace {

// The inspector hears of picked objects through the object model like the recorder hears
// of events; it must not stay registered beyond the driver.
class InspectorDelegate
{
public:
    explicit InspectorDelegate(RunSession *session)
        : m_model(session->objectModel())
    {
        m_model.setEventNotifyDelegate(&session->recording());
    }
    ~InspectorDelegate() { m_model.setEventNotifyDelegate(nullptr); }
    InspectorDelegate(const InspectorDelegate &) = delete;
    InspectorDelegate &operator=(const InspectorDelegate &) = delete;

private:
    Inspector &m_model;
};

} // namespace

int runInspectMode(const QStringList &arguments, const ProcessSettings &process)
{
    InspectArguments given;
    GetOpt parser(arguments);
    addOptions(inspectOptionTable(), parser, &given);
    if (!parser.parse())
        return -1;
    const bool applicationGiven = !given.aut.isEmpty() || !given.attach.isEmpty() || !given.autId.isEmpty();
    if (!applicationGiven && given.suiteDir.isEmpty()) {
        Console::printError(QStringLiteral("--inspect needs an application: --aut COMMAND, --attach NAME, --autid ID, "
                                           "or --suitedir DIR whose suite.conf names one (AUT=)"));
        return -1;
    }
    bool idOk = true;
    const int appId = given.autId.isEmpty() ? -1 : given.autId.toInt(&idOk, 10);
    if (!idOk) {
        Console::printError(QStringLiteral("--autid needs a decimal application id, not '%1'").arg(given.autId));
        return -1;
    }

    ProcessSettings settings = process;
    settings.useScriptedObjectMap = given.useScriptedObjectMap;
    AppInspector inspector(settings);
    if (!given.suiteDir.isEmpty()) {
        const QDir suiteDirectory(QDir::current().absoluteFilePath(given.suiteDir));
        QString error;
        if (!inspector.session().readSuiteConf(suiteDirectory, &error)) {
            Console::printError(error);
            return 1;
        }
        // The suite's application, also when its test cases start it in their scripts.
        if (!applicationGiven) {
            given.aut = TestSuite(suiteDirectory, inspector.session().processSettings().settingsGroup).aut();
            if (given.aut.isEmpty()) {
                Console::printError(QStringLiteral("--inspect needs an application: the suite.conf of %1 names none "
                                                   "(AUT=); give --aut COMMAND, --attach NAME or --autid ID")
                                        .arg(suiteDirectory.path()));
                return -1;
            }
        }
    }
    // suite.conf may name another scheme; the inspector's names are always the default ones.
    settings = inspector.session().processSettings();
    settings.namingScheme = 0;
    inspector.session().setProcessSettings(settings);
    if (!given.aut.isEmpty())
        inspector.session().configuration().aut = given.aut;
    inspector.setAttachName(given.attach);
    if (appId >= 0) {
        SharedPtr<ApplicationContext> context(new ApplicationContext(appId, QString()));
        inspector.session().contexts().setDefaultContext(context);
        inspector.session().applications().temporarySetApplicationContext(context);
    }
    const InspectorDelegate delegate(&inspector.session());
    // Ended from outside, it ends as on "quit": an application it started does not outlive it.
    Platform::ConsoleSignalHandler consoleSignals;
    consoleSignals.setAction([&inspector] { inspector.end(Platform::ConsoleSignalHandler::s_exitCode); });
    return inspector.session().exec();
}

} // namespace Pravik
