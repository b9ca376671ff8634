/*
 * Implements AutLifecycle::Run as a recorder. Callbacks such as startTestCase, fatal,
 * removeContext and autGone append one line to asked, while the query methods return fixed
 * answers: not running, not recording, no crash handler. The services are members built in
 * declaration order, each taking references to those declared before it. The lifecycle, declared
 * last, is therefore constructed after everything it uses and destroyed first. removeContext also
 * drops the context from the connections' list, the only callback whose effect goes beyond the
 * record.
 */
#pragma once

// The lifecycle of a run's AUTs without a runner: the services it works with, over
// BareConnections, and a Run that notes what the lifecycle asks of it, one line each.

#include "bareconnections.h"

#include "objectmodel/inspector.h"
#include "runner/autlifecycle.h"
#include "runner/objectmaps.h"
#include "runner/processsettings.h"
#include "runner/remotehost.h"
#include "runner/resultlog.h"
#include "runner/runartifacts.h"
#include "runner/runconfiguration.h"

#include <QStringList>

namespace Pravik::Testing {

class BareLifecycle : public AutLifecycle::Run
{
public:
    // The mode is only stored. objectMaps and lifecycle read it while the members are initialised.
    explicit BareLifecycle(const ProcessSettings &settings, RunnerMode mode = TestCaseMode)
        : runMode(mode)
        , process(settings)
    {
    }

    RunMode *mode() const override { return nullptr; }
    bool isTearingDown() const override { return tearingDown; }
    void setTearingDown() override { tearingDown = true; }
    bool scriptRunning() const override { return false; }
    std::vector<LineInfo> scriptErrorCallStack() const override { return {}; }
    bool testRunning() const override { return false; }
    void startTestCase() override { asked << QStringLiteral("startTestCase"); }
    bool introduceAut(const SharedPtr<ApplicationContext> &context, const QStringList &) override
    {
        asked << QStringLiteral("introduceAut %1").arg(context->appid);
        return true;
    }
    void fatal(int code, const QString &aut) override { asked << QStringLiteral("fatal %1 %2").arg(code).arg(aut); }
    CrashHandling callCrashHandler() override { return CrashHandling::NoHandler; }
    void logResult(const QString &detail, const QString &message, int) override
    {
        asked << QStringLiteral("logResult %1: %2").arg(message, detail);
    }
    bool isRecording() const override { return false; }
    bool createEventRecorder() override { return false; }
    // Removing the context from the list mimics the runner, so tests can see the context actually
    // leave.
    void removeContext(int appid) override
    {
        asked << QStringLiteral("removeContext %1").arg(appid);
        connections.contexts.remove(appid);
    }
    void autGone(const AutAddress &address) override { asked << QStringLiteral("autGone %1").arg(address.appid); }
    void contextSwitched() override { asked << QStringLiteral("contextSwitched"); }

    // runMode must stay declared before objectMaps and lifecycle, whose initialisers read it.
    const RunnerMode runMode;
    QStringList asked;
    bool tearingDown = false;
    RunConfiguration config;
    ProcessSettings process;
    // Initialised from process, so process must stay declared above this member.
    BareConnections connections{process.host(), process.port()};
    ResultLog results;
    // The artifacts reach AUTs only through this lambda, which calls the connections captured via
    // this.
    RunArtifacts artifacts{config, connections.contexts,
                           [this](int appid, const QString &name, const ArgumentList &args) {
                               return connections.connections.callAut(appid, name, args);
                           }};
    // Only EmbeddedMode turns on the flag passed to ObjectMaps; every other mode passes false.
    ObjectMaps objectMaps{config, process, runMode == EmbeddedMode, connections.connections, connections.contexts};
    RemoteHost remoteHost{process, [this](const QString &host, quint16 port, QString *error) {
                              return connections.connections.connectToServer(host, port, error);
                          }};
    AutLifecycle lifecycle{runMode, *this, connections.contexts, connections.connections, config, process,
                           results, artifacts, objectMaps, remoteHost, *Inspector::self(),
                           &connections.socketParent};
};

} // namespace Pravik::Testing
