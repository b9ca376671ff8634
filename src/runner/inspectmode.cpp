// The --inspect driver: checks the command line and runs an AppInspector.

#include "runner/appinspector.h"

#include "objectmodel/inspector.h"
#include "runner/console.h"
#include "runner/optiontables.h"
#include "shared/getopt.h"

#include <QDir>

namespace Pravik {

namespace {

// The inspector hears of picked objects through the object model like the recorder hears
// of events; it must not stay registered beyond the driver.
class InspectorDelegate
{
public:
    explicit InspectorDelegate(Runner *runner)
        : m_model(runner->objectModel())
    {
        m_model.setEventNotifyDelegate(&runner->recording());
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
    if (given.aut.isEmpty() && given.attach.isEmpty() && given.autId.isEmpty()) {
        Console::printError(QStringLiteral("--inspect needs an application: --aut COMMAND, --attach NAME or --autid ID"));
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
        QString error;
        if (!inspector.runner().readSuiteConf(QDir(QDir::current().absoluteFilePath(given.suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    // suite.conf may name another scheme; the inspector's names are always the default ones.
    settings = inspector.runner().processSettings();
    settings.namingScheme = 0;
    inspector.runner().setProcessSettings(settings);
    if (!given.aut.isEmpty())
        inspector.runner().configuration().aut = given.aut;
    inspector.setAttachName(given.attach);
    if (appId >= 0) {
        SharedPtr<ApplicationContext> context(new ApplicationContext(appId, QString()));
        inspector.runner().contexts().setDefaultContext(context);
        inspector.runner().applications().temporarySetApplicationContext(context);
    }
    const InspectorDelegate delegate(&inspector.runner());
    return inspector.runner().exec();
}

} // namespace Pravik
