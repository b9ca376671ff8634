// The --inspect driver: checks the command line and runs an AppInspector.

#include "runner/appinspector.h"

#include "objectmodel/inspector.h"
#include "runner/console.h"
#include "shared/getopt.h"

#include <QDir>

namespace Pravik {

namespace {

// The inspector hears of picked objects through the object model like the recorder hears
// of events; it must not stay registered beyond the driver.
class InspectorDelegate
{
public:
    explicit InspectorDelegate(Runner *runner) { Inspector::self()->setEventNotifyDelegate(runner); }
    ~InspectorDelegate() { Inspector::self()->setEventNotifyDelegate(nullptr); }
    InspectorDelegate(const InspectorDelegate &) = delete;
    InspectorDelegate &operator=(const InspectorDelegate &) = delete;
};

} // namespace

int runInspectMode(const QStringList &arguments)
{
    QString autId, suiteDir, aut, attach;
    bool useScriptedObjectMap = false;
    GetOpt parser(arguments);
    parser.addOption(QStringLiteral("autid"), &autId);
    parser.addOption(QStringLiteral("suitedir"), &suiteDir);
    parser.addOption(QStringLiteral("aut"), &aut);
    parser.addOption(QStringLiteral("attach"), &attach);
    parser.addSwitch(QStringLiteral("useScriptedObjectMap"), &useScriptedObjectMap);
    if (!parser.parse())
        return -1;
    if (aut.isEmpty() && attach.isEmpty() && autId.isEmpty()) {
        Console::printError(QStringLiteral("--inspect needs an application: --aut COMMAND, --attach NAME or --autid ID"));
        return -1;
    }
    bool idOk = true;
    const int appId = autId.isEmpty() ? -1 : autId.toInt(&idOk, 10);
    if (!idOk) {
        Console::printError(QStringLiteral("--autid needs a decimal application id, not '%1'").arg(autId));
        return -1;
    }

    Runner::setUseScriptedObjectMap(useScriptedObjectMap);
    AppInspector inspector;
    if (!suiteDir.isEmpty()) {
        QString error;
        if (!inspector.runner().readSuiteConf(QDir(QDir::current().absoluteFilePath(suiteDir)), &error)) {
            Console::printError(error);
            return 1;
        }
    }
    // suite.conf may name another scheme; the inspector's names are always the default ones.
    Runner::setNaming(0);
    if (!aut.isEmpty())
        inspector.runner().setAut(aut);
    inspector.setAttachName(attach);
    if (appId >= 0) {
        SharedPtr<ApplicationContext> context(new ApplicationContext(appId, QString()));
        inspector.runner().setDefaultAppContext(context);
        inspector.runner().temporarySetApplicationContext(context);
    }
    const InspectorDelegate delegate(&inspector.runner());
    return inspector.runner().exec();
}

} // namespace Pravik
