// A run session's reactions to what the server and the AUTs send: the routes it gives its
// AutConnections, and what the connections cannot settle alone (a server that cannot be
// reached or does not answer, a lost server connection, broadcasts). Messages whose machinery
// is not part of this build (a picked object outside the modes that pick, script callbacks)
// say so at run time and do nothing else, so that no message is taken for handled.

#include "runner/runsession.h"

#include "ipc/ipc.h"
#include "objectmodel/inspector.h"
#include "runner/controllerconnection.h"
#include "runner/messageroute.h"
#include "runner/runnersocket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

Q_LOGGING_CATEGORY(socketTrace, "pravik.runner.socket", QtWarningMsg)
Q_LOGGING_CATEGORY(unhandledTrace, "pravik.runner.unhandled")
Q_LOGGING_CATEGORY(scriptTrace, "pravik.runner.script", QtWarningMsg)

namespace Pravik {

void RunSession::readDataFromSocket()
{
    m_connections.dispatchAll();
}

namespace {

class SessionConnectionEvents : public AutConnections::Events
{
public:
    explicit SessionConnectionEvents(RunSession &session)
        : m_session(session)
    {
    }

    AutAddress serverAddress() const override
    {
        return AutAddress{m_session.processSettings().host(), m_session.processSettings().port(), -1};
    }
    void serverUnreachable(const QString &text) override
    {
        if (m_session.runnerMode() != EmbeddedMode) {
            m_session.error(text, QStringLiteral("Connecting to Pravik server"));
            return;
        }
        std::fprintf(stderr, "Warning: %s\nYou won't be able to interact with your application.\n", qPrintable(text));
        std::fflush(stderr);
    }
    void notResponding(int appid) override
    {
        if (appid < 0)
            m_session.error(StartError::AutNotResponding);
        else
            m_session.error(StartError::AutNotResponding, m_session.contexts().find(appid)->name);
    }
    void lostDuringCall(int) override
    {
        // The crash report, when it came first, says more than the lost connection.
        Inspector &model = m_session.objectModel();
        if (model.lastFailure().errorCode() != ErrorCode::AutCrashed)
            model.setLastError(ErrorCode::ConnectionLost, QStringLiteral("Lost connection to AUT"));
    }
    void communicationError(const QString &message) override
    {
        m_session.error(message, QStringLiteral("Communication error"));
    }
    void serverConnectionClosed() override { m_session.connectionClosed(); }
    void broadcastReceived(const AutAddress &address, const QString &name, const ArgumentList &args) override
    {
        m_session.handleBroadcastMessage(address, name, args);
    }

private:
    RunSession &m_session;
};

} // namespace

std::unique_ptr<AutConnections::Events> RunSession::makeConnectionEvents()
{
    return std::make_unique<SessionConnectionEvents>(*this);
}

// Every message an AUT or the server may send to the runner beside those the connections and
// the services route themselves: its name, the argument counts it must have (checked only where a warning is
// given), and what the runner does with it.
void RunSession::routeIncomingMessages()
{
    using IncomingSend = AutConnections::IncomingSend;
    static const MessageRoute<RunSession> routes[] = {
        // The server's own traffic: nothing to do.
        {"kill", 0, 0, nullptr, [](RunSession &, const IncomingSend &) {}},
        {"ping", 0, 0, nullptr, [](RunSession &, const IncomingSend &) {}},
        {"objectPicked", 0, 0, nullptr,
         [](RunSession &r, const IncomingSend &m) { r.objectPicked(argumentAt(m.args, 0).toString()); }},
        {"callBack", 0, 0, nullptr, [](RunSession &r, const IncomingSend &m) { r.callBack(m.args); }},
        {"pauseExecution", 0, 0, nullptr, [](RunSession &r, const IncomingSend &) { r.pauseScript(); }},
        {"logResult", 2, 3, "Runner::processSend: F_LogResult: number of arguments wrong!",
         [](RunSession &r, const IncomingSend &m) {
             const QString detail = m.args.at(1).toString();
             r.logResult(detail, m.args.size() == 3 ? m.args.at(2).toString() : detail, m.args.at(0).toInt());
         }},
        {"recordingSubmitted", 1, 1, "Runner::processSend: F_RecordingSubmitted: number of arguments wrong!",
         [](RunSession &r, const IncomingSend &m) {
             if (!(r.m_mode && r.m_mode->recordingReceived(appidOf(m, 0))))
                 r.m_recording.received(appidOf(m, 0));
         }},
        {"uiCoverageData", 4, 4, "Runner::processSend: F_UiCoverageData: number of arguments wrong!",
         [](RunSession &r, const IncomingSend &m) { r.routeUiCoverageData(m.args); }},
        {"tracePicture", 0, 0, nullptr,
         [](RunSession &r, const IncomingSend &m) { r.m_artifacts.receiveTracePicture(m.sender, m.args); }},
    };
    routeMessages(m_connections, *this, routes);
}

void RunSession::routeUiCoverageData(const ArgumentList &args)
{
    const int streamType = args.at(2).toInt();
    if (streamType == 0) {
        qCWarning(socketTrace, "Runner::processSend: F_UiCoverageData: unknown UIAbstraction::StreamType");
        return;
    }
    if (args.at(1).toInt() != 1) {
        qCWarning(socketTrace, "Runner::processSend: F_UiCoverageData: unsupported UIAbstraction::StreamVersion");
        return;
    }
    m_artifacts.receiveCoverage(args.at(0).toInt(), static_cast<UIAbstraction::StreamType>(streamType),
                                args.at(3).toByteArray());
}

void RunSession::handleBroadcastMessage(const AutAddress &address, const QString &name, const ArgumentList &args)
{
    // Broadcasts are for the other peers; a test case has nothing to do with them.
    if (m_mode)
        m_mode->broadcastReceived(address, name, args);
}

void RunSession::callBack(const ArgumentList &args)
{
    if (args.size() < 3) {
        qCWarning(socketTrace, "Runner::callBack: number of arguments wrong!");
        return;
    }
    const QString function = args.at(0).toString();
    const int appid = args.at(args.size() - 2).toInt();
    const QVariant callbackId = args.last();

    if (m_runnerMode != EmbeddedMode && !scriptRunning()) {
        qCDebug(socketTrace).noquote() << "Suppressing script callback" << function;
        m_connections.send(appid, QStringLiteral("callBackCompleted"), {callbackId});
        return;
    }

    const SharedPtr<ApplicationContext> previous = m_contexts.current();
    const bool switched = appid != m_contexts.current()->appid;
    if (switched)
        m_applications.setApplicationContext(m_contexts.find(appid));
    ArgumentList references;
    for (int i = 1; i < args.size() - 2; ++i)
        references << args.at(i);
    runScriptCallback(function, references, appid);
    // The AUT waits for this answer whatever became of the script function.
    m_connections.send(appid, QStringLiteral("callBackCompleted"), {callbackId});
    if (switched)
        m_applications.setApplicationContext(previous);
}

void RunSession::pauseScript()
{
    qCDebug(scriptTrace, "pauseExecution: no script runs under the debugger");
}

void RunSession::notHandledYet(const QString &what)
{
    qCDebug(unhandledTrace).noquote() << "Runner:" << what << "is not handled yet";
}

void RunSession::objectPicked(const QString &name)
{
    if (m_mode && m_mode->objectPicked(name))
        return;
    notHandledYet(QStringLiteral("objectPicked"));
}

void RunSession::runScriptCallback(const QString &, const ArgumentList &, int)
{
    notHandledYet(QStringLiteral("callBack"));
}

} // namespace Pravik
