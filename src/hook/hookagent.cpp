#include "hook/hookagent.h"

#include "hook/crashreporter.h"
#include "hook/handlermodules.h"
#include "hook/hookwarning.h"
#include "ipc/asyncipc.h"
#include "ipc/peersocket.h"
#include "shared/accesstoken.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace Pravik {

namespace {

// Answers a connection attempt once; deletes itself after.
class ConnectListener : public ResponseListener<AsyncIPC *>
{
public:
    ConnectListener(QPointer<QObject> guard, std::function<void(AsyncIPC *)> onOpen, std::function<void(const QString &)> onError)
        : m_guard(std::move(guard))
        , m_onOpen(std::move(onOpen))
        , m_onError(std::move(onError))
    {
    }
    void response(FunctionCallResult<AsyncIPC *> result) override
    {
        if (!m_guard) {
            delete result.value();
        } else if (result.failed()) {
            m_onError(result.errorText());
        } else {
            m_onOpen(result.value());
        }
        delete this;
    }

private:
    QPointer<QObject> m_guard;
    std::function<void(AsyncIPC *)> m_onOpen;
    std::function<void(const QString &)> m_onError;
};

} // namespace

HookAgent::HookAgent(const HookEnvironment &environment, QObject *parent)
    : QObject(parent)
    , m_environment(environment)
    , m_context(this)
{
    registerAllHandlers(m_context);
    m_context.dispatcher().registerSend(QStringLiteral("exitDone"), [this](const HookRequest &) {
        m_exitDone = true;
        emit exitDoneReceived();
    });
    // Only the server's own word (from -1) counts; a controller cannot speak for it.
    m_context.dispatcher().registerSend(QStringLiteral("detach"), [this](const HookRequest &request) {
        if (request.from == AsyncIPC::InvalidAddress)
            m_detachAnnounced = true;
    });
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &HookAgent::onAboutToQuit);
}

HookAgent::~HookAgent()
{
    CrashReporter::disarm();
    if (m_ipc) {
        m_ipc->setResponseHandler(nullptr);
        delete m_ipc;
    }
}

void HookAgent::start()
{
    if (m_environment.listens())
        listen();
    else if (m_environment.connects())
        connectToServer();
}

static AsyncIPC::ClientData clientDataFor(const HookEnvironment &environment, bool attached)
{
    AsyncIPC::ClientData data;
    data.kind = AsyncIPC::ClientData::Hook;
    data.applicationId = attached ? AsyncIPC::InvalidAddress : environment.applicationId;
    if (attached) {
        data.secret = environment.attachKey;
        data.peerSecret = environment.attachKey;
        data.peerSecretSource = environment.attachKeySource;
    } else {
        // An AUT started by hand with the server's address comes in with the server's token.
        data.secret = environment.token.isEmpty() ? AccessToken::forServer(environment.serverHost, environment.serverPort) : environment.token;
    }
    data.name = environment.autName.isEmpty() ? QCoreApplication::applicationName() : environment.autName;
    return data;
}

void HookAgent::connectToServer()
{
    auto *listener = new ConnectListener(
        this, [this](AsyncIPC *ipc) { adopt(ipc); },
        [this](const QString &text) {
            writeHookWarning(QStringLiteral("could not connect to pravikserver at %1:%2: %3")
                                 .arg(m_environment.serverHost)
                                 .arg(m_environment.serverPort)
                                 .arg(text));
        });
    AsyncIPC::connectTo(m_environment.serverHost, m_environment.serverPort, clientDataFor(m_environment, false), listener);
}

void HookAgent::listen()
{
    if (!m_listener) {
        m_listener = new QTcpServer(this);
        connect(m_listener, &QTcpServer::newConnection, this, &HookAgent::onNewConnection);
    }
    if (m_listener->isListening())
        return;
    if (m_environment.attachKey.isEmpty()) {
        QString error;
        if (!AccessToken::attachKey(&m_environment.attachKey, &error, &m_environment.attachKeySource)) {
            writeHookWarning(QStringLiteral("cannot accept an attaching server without the attach key: %1").arg(error));
            return;
        }
    }
    QHostAddress address;
    if (!address.setAddress(m_environment.attachHost)) {
        writeHookWarning(QStringLiteral("PRAVIK_ATTACH_HOST is no address: %1").arg(m_environment.attachHost));
        return;
    }
    if (!m_listener->listen(address, m_environment.attachPort))
        writeHookWarning(QStringLiteral("cannot listen on %1:%2: %3")
                             .arg(m_environment.attachHost)
                             .arg(m_environment.attachPort)
                             .arg(m_listener->errorString()));
}

void HookAgent::onNewConnection()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        if (m_ipc) {
            // One server connection at a time.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Taken: further attempts wait for this connection to end.
        m_listener->pauseAccepting();
        auto *listener = new ConnectListener(
            this, [this](AsyncIPC *ipc) { adopt(ipc); },
            [this](const QString &text) {
                writeHookWarning(QStringLiteral("attaching server did not complete the handshake: %1").arg(text));
                m_listener->resumeAccepting();
            });
        AsyncIPC::adoptConnected(socket, clientDataFor(m_environment, true), listener);
    }
}

void HookAgent::adopt(AsyncIPC *ipc)
{
    m_ipc = ipc;
    m_ipc->setParent(this);
    m_ipc->setResponseHandler(this);
    if (auto *peer = m_ipc->findChild<PeerSocket *>())
        CrashReporter::install(peer->descriptor(), m_ipc->appId());
    const QString name = m_environment.autName.isEmpty() ? QCoreApplication::applicationName() : m_environment.autName;
    m_ipc->send(QStringLiteral("applicationRegistered"), {name, m_ipc->appId()});
    // Real names use the built-in descriptors until the runner's arrive, which it sends once
    // it has set the application up.
    m_ipc->send(QStringLiteral("requestDescriptorData"), {m_ipc->appId(), QStringLiteral("Qt")});
}

int HookAgent::applicationId() const
{
    return m_ipc ? m_ipc->appId() : -1;
}

bool HookAgent::isConnected() const
{
    return m_ipc && m_ipc->isOpen();
}

bool HookAgent::sendToOwner(const QString &name, const ArgumentList &args)
{
    return m_ipc && m_ipc->send(name, args) != 0;
}

bool HookAgent::sendTo(int connectionId, const QString &name, const ArgumentList &args)
{
    return m_ipc && m_ipc->send(connectionId, name, args) != 0;
}

void HookAgent::handleSend(int appId, const QString &name, const ArgumentList &args)
{
    m_context.dispatcher().send(HookRequest{appId, name, args});
    m_context.announcePendingClasses();
}

void HookAgent::handleCall(int appId, const QString &name, const ArgumentList &args,
                           ResponseListener<ArgumentList> *listener)
{
    // The listener outlives a closed connection harmlessly; a handler that answers later
    // may do so after the connection is gone.
    HookContext *context = &m_context;
    m_context.dispatcher().call(HookRequest{appId, name, args}, [context, listener](const HookCallResult &result) {
        // Classes an answer names reach the runner before the answer.
        context->announcePendingClasses();
        if (result.failed())
            listener->error(result.errorText());
        else
            listener->success(ArgumentList{result.value()});
    });
}

void HookAgent::handleError(const QString &message)
{
    writeHookWarning(QStringLiteral("connection error: %1").arg(message));
}

void HookAgent::connectionClosed()
{
    // The server that started this process (it gave it a launch token) closes the connection
    // without a "detach" notice when the test lost control: its runner or the server itself
    // died. An application left running then would outlive its test for good. One that a
    // user started by hand is the user's to end.
    const bool abandoned = m_environment.connects() && !m_environment.listens() && !m_environment.token.isEmpty()
        && !m_detachAnnounced && !m_quitting;
    m_detachAnnounced = false;
    // The test let the application go: drop what it held and run on.
    CrashReporter::disarm();
    m_context.runCleanups();
    if (m_ipc) {
        m_ipc->setResponseHandler(nullptr);
        m_ipc->deleteLater();
        m_ipc = nullptr;
    }
    emit exitDoneReceived();
    if (m_environment.listens() && m_listener && !m_quitting)
        m_listener->resumeAccepting();
    if (abandoned)
        endAbandonedApplication();
}

void HookAgent::endAbandonedApplication()
{
    // Ended as the server ends an AUT: TERM to the process group the server made for it (so
    // that what the application started goes too), KILL when that is ignored. A process that
    // does not lead its group (started through a launcher) ends alone.
    const pid_t target = ::getpgrp() == ::getpid() ? 0 : ::getpid();
    // The warning comes after the group has its signal: standard error may be a pipe to the
    // server that is gone, and the write's SIGPIPE would end this process alone.
    sigset_t terminate;
    sigset_t previous;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, &previous);
    ::kill(target, SIGTERM);
    writeHookWarning(QStringLiteral("the connection to pravikserver was lost while a test controlled this "
                                    "application; ending it"));
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    QTimer::singleShot(AbandonedKillGraceMs, this, [target] { ::kill(target, SIGKILL); });
}

void HookAgent::onAboutToQuit()
{
    if (m_quitting || !isConnected())
        return;
    m_quitting = true;
    m_exitDone = false;
    sendToOwner(QStringLiteral("appAboutToExit"), {applicationId()});
    // The runner answers once it has taken note; until then the application stays, so
    // that the runner can still read what it needs. Never longer than the timeout.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &HookAgent::exitDoneReceived, &loop, &QEventLoop::quit);
    timeout.start(ExitDoneTimeoutMs);
    if (!m_exitDone && isConnected())
        loop.exec();
}

} // namespace Pravik
