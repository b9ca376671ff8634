/*
 * Keeps the server's record of each AUT and carries it from its start to its end. run and attach
 * create a record with a pending start, and finishStart sends that start's reply at most once:
 * when the process starts or fails to start, or when an attached AUT's hook is welcomed or its
 * connection fails. Process, socket and timer signals go to lambdas that capture the application
 * id rather than the record. Each handler therefore looks the record up again, because
 * finishStart, detach and hookGone can delete it through forgetIfGone. The FrameRouter keeps
 * owners and hooks by id and the Host keeps tokens and sockets, and this class tells both of every
 * change. shutDown ends the AUTs that are still controlled and lets the released ones outlive the
 * server.
 */
#include "server/autsupervisor.h"

#include "ipc/messagecodec.h"
#include "server/autprocess.h"
#include "server/autstartrequest.h"
#include "server/qtloadstate.h"
#include "server/launchplan.h"
#include "server/serverlog.h"
#include "server/serversettingsfile.h"
#include "shared/startcodes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTimer>

#include <set>

#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace Pravik {

namespace {

// The codes answered in place of an application id.
using namespace StartError;

// The sender address on frames the server itself sends, as in the "detach" notice and
// "requestAUTConnection".
constexpr int ServerAddress = FrameRouter::ServerAddress;

// The processes of AUTs that outlive their server, each until its AUT ends: deleting one
// would kill its AUT. Never destroyed, so they are held rather than leaked.
std::set<AutProcess *> &outlivingProcesses()
{
    // The set is created on first use, so it exists before any supervisor calls shutDown.
    static auto *processes = new std::set<AutProcess *>;
    return *processes;
}

QString signalName(int signal)
{
    // glibc's sigabbrev_np gives the name without its prefix, for example "KILL" for 9, and null
    // for a number it does not know.
    const char *abbreviation = sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QStringLiteral("unknown signal");
}

} // namespace

// The two message names are encoded once here, so answerOutputRequest can match a raw frame
// without decoding it.
AutSupervisor::AutSupervisor(const Options &options, FrameRouter *router, Host *host, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_router(router)
    , m_host(host)
    , m_readStdoutName(MessageCodec::encodedName(QStringLiteral("readStdout")))
    , m_readStderrName(MessageCodec::encodedName(QStringLiteral("readStderr")))
{
}

AutSupervisor::~AutSupervisor()
{
    // shutDown empties m_applications, so running it here after an explicit call finds nothing
    // left to do.
    shutDown();
}

void AutSupervisor::shutDown()
{
    // An AUT a test still controls loses that test with the server; only one the test let go
    // of ("close") outlives it. They all get TERM at once and share one grace period.
    QList<AutProcess *> controlled;
    for (Application *application : qAsConst(m_applications)) {
        AutProcess *process = application->process;
        // An owner id of 0 or more means a controller still holds the AUT. Disconnecting first
        // keeps onProcessFinished from reporting these ends to owners while the server goes down.
        if (process && m_router->ownerOf(application->id) >= 0 && process->state() == QProcess::Running) {
            process->disconnect(this);
            process->signalGroup(SIGTERM);
            controlled << process;
        }
    }
    // One deadline covers all controlled processes. With killGraceMs at 3000, if the first process
    // takes 2500 ms, the second waits at most 500 ms before it gets KILL.
    const QDeadlineTimer grace(m_options.killGraceMs);
    for (AutProcess *process : qAsConst(controlled)) {
        if (!process->waitForFinished(int(grace.remainingTime()))) {
            process->signalGroup(SIGKILL);
            // After KILL, each process may wait a full grace period again.
            process->waitForFinished(m_options.killGraceMs);
        }
    }
    for (Application *application : qAsConst(m_applications)) {
        AutProcess *process = application->process;
        if (process) {
            process->disconnect(this);
            // The AUTs outlive the server only when their tests let go of them. One that has
            // ended already, its end reported or not, stays a child and goes with the server.
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(0)) {
                // Without a parent, the process is not deleted with the supervisor.
                process->setParent(nullptr);
                outlivingProcesses().insert(process);
                // The process itself is the context object, so this connection lives on after the
                // supervisor is gone.
                QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                                 [process] {
                                     outlivingProcesses().erase(process);
                                     process->deleteLater();
                                 });
            }
        }
        // Processes that were not reparented are still children of this object, and they are
        // deleted with it.
        m_router->removeApplication(application->id);
        delete application;
    }
    m_applications.clear();
}

AutSupervisor::Application *AutSupervisor::newApplication(int id, int owner)
{
    // An owner of -1, as bindHook passes, makes the router hold the id with no controller.
    auto *application = new Application;
    application->id = id;
    m_applications.insert(id, application);
    m_router->addApplication(id, owner);
    return application;
}

int AutSupervisor::applicationIdFor(int controllerId)
{
    // A controller's own number is the id of the first AUT it starts or attaches to; a
    // further one gets a fresh id.
    if (!m_applications.contains(controllerId))
        return controllerId;
    return m_router->nextId();
}

void AutSupervisor::run(const PeerRequest &request, int controllerId, const QVariantList &args)
{
    AutStartRequest start;
    QString error;
    if (!AutStartRequest::parse(args, &start, &error)) {
        // A parse failure is answered with the StartFailure code in place of an id.
        refuseStart(request, LaunchRefusal{StartFailure, QStringLiteral("Cannot start an AUT: ") + error});
        return;
    }
    LaunchSite site;
    site.settings = m_options.settingsFile->current();
    site.hookLibrary = m_options.hookLibrary;
    QHostAddress serverHost = m_host->serverAddress();
    // The hook is told this address to connect to, so a wildcard listening address becomes the
    // loopback address of the same family.
    if (serverHost == QHostAddress::Any || serverHost == QHostAddress::AnyIPv4)
        serverHost = QHostAddress::LocalHost;
    else if (serverHost == QHostAddress::AnyIPv6)
        serverHost = QHostAddress::LocalHostIPv6;
    site.serverHost = serverHost.toString();
    site.serverPort = m_host->serverPort();
    site.environment = QProcessEnvironment::systemEnvironment();
    site.currentDirectory = QDir::currentPath();
    const int applicationId = applicationIdFor(controllerId);
    // The token is issued before planning because the plan carries it. It is revoked on refusal so
    // that no id is left with a live token.
    const QByteArray token = m_host->issueLaunchToken(applicationId);
    LaunchPlan plan;
    LaunchRefusal refusal;
    if (!planLaunch(start, site, applicationId, token, &plan, &refusal)) {
        m_host->revokeLaunchToken(applicationId);
        refuseStart(request, refusal);
        return;
    }
    // A missing hook library does not stop the start. The AUT runs but can never register.
    if (!plan.hooked)
        qCWarning(serverLog).noquote() << "Hook library" << site.hookLibrary << "not found: starting" << plan.name
                                       << "without it, so it cannot register and no test can talk to it";

    // The record and its pending start exist before the process starts, so the started and
    // errorOccurred handlers can find the record by id.
    Application *application = newApplication(applicationId, controllerId);
    application->name = plan.name;
    application->hasPendingStart = true;
    application->pendingStart = request;
    startProcess(application, plan);
}

void AutSupervisor::startProcess(Application *application, const LaunchPlan &plan)
{
    const int applicationId = application->id;
    // The process is a child of the supervisor until shutDown may take it away.
    auto *process = new AutProcess(this);
    application->process = process;
    process->setProgram(plan.program);
    process->setArguments(plan.arguments);
    process->setWorkingDirectory(plan.workingDirectory);
    process->setProcessEnvironment(plan.environment);
    // The AUT reads nothing from the server's standard input.
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::started, this, [this, applicationId] {
        if (Application *started = m_applications.value(applicationId)) {
            started->pid = started->process->processId();
            qCInfo(serverLog).noquote() << "Started application" << applicationId << "pid" << started->process->processId()
                                        << ":" << started->process->program() << started->process->arguments().join(QLatin1Char(' '));
            // A run is answered with the new id as soon as the process has started. It does not
            // wait for the hook.
            finishStart(started, applicationId);
        }
    });
    connect(process, &QProcess::errorOccurred, this, [this, applicationId](QProcess::ProcessError processError) {
        onProcessError(applicationId, int(processError));
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, applicationId](int exitCode, QProcess::ExitStatus status) {
                onProcessFinished(applicationId, exitCode, int(status));
            });
    process->start();
}

void AutSupervisor::refuseStart(const PeerRequest &request, const LaunchRefusal &refusal)
{
    qCWarning(serverLog).noquote() << refusal.reason;
    // The reply is the negative refusal code, where a success would be an application id.
    m_router->reply(request, int(refusal.code));
}

void AutSupervisor::finishStart(Application *application, const QVariant &result)
{
    // The first result wins. For example, errorOccurred after started, or a timeout after the hook
    // was welcomed, finds the flag cleared and does nothing.
    if (!application->hasPendingStart)
        return;
    application->hasPendingStart = false;
    const PeerRequest request = application->pendingStart;
    m_router->reply(request, result);
    // Negative results are failure codes. The id loses its owner and any hook connection, and the
    // record may be deleted, so callers must look it up again.
    if (result.toInt() < 0) {
        m_router->setOwner(application->id, -1);
        if (const int hook = m_router->hookOf(application->id)) {
            m_router->setHook(application->id, 0);
            m_host->closeConnection(hook);
        }
        forgetIfGone(application);
    }
}

void AutSupervisor::onProcessError(int applicationId, int error)
{
    Application *application = m_applications.value(applicationId);
    if (!application || !application->process)
        return;
    // Other process errors, such as a crash, are left to the finished handler.
    if (error == QProcess::FailedToStart) {
        qCWarning(serverLog).noquote() << "Could not start" << application->process->program() << ":"
                                       << application->process->errorString();
        application->process->deleteLater();
        // With the process cleared, a later finished signal for this id returns early.
        application->process = nullptr;
        finishStart(application, StartFailure);
    }
}

void AutSupervisor::onProcessFinished(int applicationId, int exitCode, int exitStatus)
{
    Application *application = m_applications.value(applicationId);
    if (!application || !application->process)
        return;
    // Whatever the hook said before the process ended comes first: its "appAboutToExit"
    // may sit unread on the socket when the exit is noticed.
    if (const int hook = m_router->hookOf(applicationId))
        m_host->readPending(hook);
    // Routing the pending messages may change or delete records, so the record is fetched again.
    application = m_applications.value(applicationId);
    if (!application || !application->process)
        return;
    AutProcess *process = application->process;
    const qint64 pid = application->pid;
    // An AUT that ends before its hook ever spoke is a start that failed: what it wrote on
    // standard error last usually says why (a missing QML module, no OpenGL, a bad option).
    const bool endedBeforeRegistering = !application->hadHook && !application->killRequested;
    // The lambda captures process and endedBeforeRegistering by reference. It only adds stderr
    // lines when the AUT ended before registering.
    const auto withLastErrorLines = [&](QString text) {
        if (!endedBeforeRegistering)
            return text;
        text += QStringLiteral(" before it connected to Pravik");
        const QByteArray lines = process->standardError().lastLines(5);
        if (!lines.isEmpty())
            text += QStringLiteral("; the last it wrote on standard error:\n") + QString::fromLocal8Bit(lines);
        return text;
    };
    // A crash that follows a kill request is reported in the other branch as a plain exit. For
    // example, an unrequested signal 11 gives "terminated by signal 11 (SIGSEGV)".
    if (exitStatus == QProcess::CrashExit && !application->killRequested) {
        // A crashed process's exit code is the signal that ended it.
        const QString text = withLastErrorLines(QStringLiteral("The AUT '%1' (pid %2) was terminated by signal %3 (%4)")
                                                    .arg(application->name)
                                                    .arg(pid)
                                                    .arg(exitCode)
                                                    .arg(signalName(exitCode)));
        qCWarning(serverLog).noquote() << text;
        m_router->notifyOwner(applicationId, QStringLiteral("appCrashed"), {applicationId, text});
    } else {
        qCInfo(serverLog).noquote() << "Application" << applicationId << "exited with code" << exitCode;
        if (endedBeforeRegistering) {
            const QString text = withLastErrorLines(
                QStringLiteral("The AUT '%1' (pid %2) exited with code %3").arg(application->name).arg(pid).arg(exitCode));
            m_router->notifyOwner(applicationId, QStringLiteral("appStartFailed"), {applicationId, text});
        }
        // An owner that already heard "appAboutToExit" gets no second exit notice.
        if (!m_router->saidAboutToExit(applicationId))
            m_router->notifyOwner(applicationId, QStringLiteral("appExited"), {applicationId});
    }
    // The group may still hold children the AUT left behind when we were asked to end it.
    if (application->killRequested && pid > 1)
        ::kill(-pid_t(pid), SIGKILL);
    // Every queued killProcesses request is answered true only now that the process has ended.
    for (const PeerRequest &request : qAsConst(application->pendingKills))
        m_router->reply(request, true);
    application->pendingKills.clear();
    // Output not yet read stays available until the application record goes.
    application->process = nullptr;
    // deleteLater defers the deletion to the event loop, after this handler returns.
    process->deleteLater();
    forgetIfGone(application);
}

void AutSupervisor::attach(const PeerRequest &request, int controllerId, const QVariantList &args)
{
    AutStartRequest start;
    QString error;
    if (!AutStartRequest::parse(args, &start, &error)) {
        // Parse failures on attach answer AttachNotRegistered rather than StartFailure.
        refuseStart(request, LaunchRefusal{AttachNotRegistered, QStringLiteral("Cannot attach: ") + error});
        return;
    }
    AttachTarget target;
    LaunchRefusal refusal;
    if (!planAttach(start, *m_options.settingsFile->current(), &target, &refusal)) {
        refuseStart(request, refusal);
        return;
    }
    const QString address = target.address();
    for (Application *other : qAsConst(m_applications)) {
        // A record with the same address blocks only while it has a hook or a pending start. One
        // whose hook has gone does not block a new attach.
        if (other->attachAddress == address && (m_router->hookOf(other->id) || other->hasPendingStart)) {
            refuseStart(request, LaunchRefusal{AttachAlreadyAttached,
                                               QStringLiteral("Cannot attach to %1: application %2 is attached to it "
                                                              "already")
                                                   .arg(target.name)
                                                   .arg(other->id)});
            return;
        }
    }

    Application *application = newApplication(applicationIdFor(controllerId), controllerId);
    application->name = target.name;
    application->attachAddress = address;
    application->hasPendingStart = true;
    application->pendingStart = request;
    // The reply waits for connectAttached's outcome, or for the hook's welcome in hookWelcomed.
    connectAttached(application, target, start.settingsGroup);
}

void AutSupervisor::connectAttached(Application *application, const AttachTarget &target, const QString &settingsGroup)
{
    const int applicationId = application->id;
    const QString name = target.name;
    // The connected, error and timeout handlers race each other. Each one checks that the record
    // still exists, and finishStart answers only the first.
    auto *socket = new QTcpSocket(this);
    // The guard lets the timeout tell whether the socket has already been deleted by one of the
    // other handlers.
    QPointer<QTcpSocket> guard(socket);
    connect(socket, &QTcpSocket::connected, this, [this, socket, applicationId] {
        // Disconnecting here keeps any later signal of this socket, such as one caused by abort,
        // out of these handlers.
        socket->disconnect(this);
        // The relay reads and writes the descriptor itself from here on.
        const int fd = ::dup(int(socket->socketDescriptor()));
        // Bytes that Qt has already buffered would otherwise be lost with the socket, so they go
        // to the host with the descriptor.
        const QByteArray alreadyRead = socket->readAll();
        socket->abort();
        socket->deleteLater();
        Application *pending = m_applications.value(applicationId);
        // A failed dup, or a record forgotten while connecting, ends here. A copy of the
        // descriptor is closed, and a record that is still there is answered AttachConnectFailed.
        if (fd < 0 || !pending) {
            if (fd >= 0)
                ::close(fd);
            if (pending)
                finishStart(pending, AttachConnectFailed);
            return;
        }
        // The key is kept so the timeout can close this connection if the hook never introduces
        // itself.
        pending->attachConnectionKey = m_host->adoptAttached(fd, applicationId, alreadyRead);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, applicationId, name](QAbstractSocket::SocketError socketError) {
        socket->disconnect(this);
        socket->deleteLater();
        Application *failed = m_applications.value(applicationId);
        if (!failed)
            return;
        // Host-not-found and refused get their own codes; every other socket error is
        // AttachConnectFailed.
        int code = AttachConnectFailed;
        if (socketError == QAbstractSocket::HostNotFoundError)
            code = AttachHostNotFound;
        else if (socketError == QAbstractSocket::ConnectionRefusedError)
            code = AttachRefused;
        // The socket is still valid here because deleteLater only deletes it later.
        qCWarning(serverLog).noquote() << "Cannot attach to" << name << ":" << socket->errorString();
        finishStart(failed, code);
    });
    // Neither the connection nor the hook's hello may take longer than a response timeout.
    const int timeout = m_options.settingsFile->current()->string(settingsGroup, ServerKeys::ResponseTimeout, QStringLiteral("10")).toInt() * 1000;
    // qMax keeps the timeout at one second or more: a setting of "0" or one that is not a number
    // gives 0, and the wait becomes 1000 ms.
    QTimer::singleShot(qMax(1000, timeout), this, [this, guard, applicationId, name] {
        Application *pending = m_applications.value(applicationId);
        if (!pending || !pending->hasPendingStart)
            return;
        qCWarning(serverLog).noquote() << "Cannot attach to" << name << ": no answer from the AUT in time";
        // false means there is no adopted connection to close, either because it has gone or
        // because the key is still 0 while connecting. The socket is then aborted if it still
        // exists.
        if (!m_host->closeAttached(pending->attachConnectionKey, QStringLiteral("the attached AUT did not introduce itself in time"))
            && guard) {
            guard->disconnect(this);
            guard->abort();
            guard->deleteLater();
        }
        // Closing the connection may already have ended the start and forgotten the record, so it
        // is looked up again.
        if ((pending = m_applications.value(applicationId)))
            finishStart(pending, AttachConnectFailed);
    });
    socket->connectToHost(target.host, target.port);
}

void AutSupervisor::waitForClient(const PeerRequest &request, int controllerId, const QVariantList &args)
{
    bool ok = false;
    const int applicationId = args.value(0).toInt(&ok);
    // Only a known application without an owner can be claimed. A second waiter for the same id
    // gets InvalidApplicationId.
    if (!ok || !m_applications.contains(applicationId) || m_router->ownerOf(applicationId) >= 0) {
        qCWarning(serverLog).noquote() << m_router->describe(controllerId) << "waits for application"
                                       << args.value(0).toString() << "which is unknown or has an owner already";
        m_router->reply(request, InvalidApplicationId);
        return;
    }
    m_router->setOwner(applicationId, controllerId);
    // The reply goes out before the frames held for the application are released.
    m_router->reply(request, applicationId);
    m_router->releaseHeld(applicationId);
}

void AutSupervisor::killProcesses(const PeerRequest &request, const QVariantList &args)
{
    const int applicationId = args.value(0).toInt();
    Application *application = m_applications.value(applicationId);
    // Attached AUTs have no process, so this is answered false for them, as for one that has
    // ended.
    if (!application || !application->process || application->process->state() == QProcess::NotRunning) {
        m_router->reply(request, false);
        return;
    }
    // The request is answered true from onProcessFinished. A repeated request queues again and
    // sends TERM again.
    application->pendingKills << request;
    endProcess(application);
}

void AutSupervisor::registrationDiagnosis(const PeerRequest &request, int controllerId, const QVariantList &args)
{
    const int applicationId = args.value(0).toInt();
    Application *application = m_applications.value(applicationId);
    // Only the owner gets a diagnosis, and only while the started process runs and no hook has
    // ever spoken. Every other case gets an empty string.
    if (!application || m_router->ownerOf(applicationId) != controllerId || application->hadHook
        || !application->process || application->process->state() != QProcess::Running) {
        m_router->reply(request, QString());
        return;
    }
    // /proc/<pid>/maps lists the files mapped into the process. If it cannot be read,
    // describeQtLoadState gets an empty array.
    QFile mapsFile(QStringLiteral("/proc/%1/maps").arg(application->pid));
    const QByteArray maps = mapsFile.open(QIODevice::ReadOnly) ? mapsFile.readAll() : QByteArray();
    QString text = QStringLiteral("the program (pid %1) is still running and %2")
                       .arg(application->pid)
                       .arg(describeQtLoadState(maps));
    const QByteArray lines = application->process->standardError().lastLines(5);
    if (!lines.isEmpty())
        text += QStringLiteral("; the last it wrote on standard error:\n") + QString::fromLocal8Bit(lines);
    m_router->reply(request, text);
}

void AutSupervisor::endProcess(Application *application)
{
    const int applicationId = application->id;
    // The flag is set before any signal so that onProcessFinished treats the end as requested. A
    // crash is then reported as an exit, and the rest of the group gets KILL.
    application->killRequested = true;
    application->process->signalGroup(SIGTERM);
    // The timer holds only the id. If the process has ended and the record or process is gone, it
    // sends nothing.
    QTimer::singleShot(m_options.killGraceMs, this, [this, applicationId] {
        Application *stubborn = m_applications.value(applicationId);
        if (stubborn && stubborn->process)
            stubborn->process->signalGroup(SIGKILL);
    });
}

void AutSupervisor::close(int controllerId)
{
    // The list is a copy, because detach can remove records from the hash while the loop runs.
    const QList<Application *> applications = m_applications.values();
    for (Application *application : applications) {
        if (m_router->ownerOf(application->id) != controllerId)
            continue;
        // Let go on purpose: the hook is told before its connection closes, so that it lets
        // the application run on instead of ending it as one whose test is gone.
        if (const int hook = m_router->hookOf(application->id)) {
            FrameHeader header;
            header.type = FrameType::Send;
            header.from = ServerAddress;
            header.to = application->id;
            // The notice is delivered before detach closes the hook's connection, so the hook sees
            // it first.
            m_router->deliver(hook, MessageCodec::encodeMessage(header, QStringLiteral("detach"), {application->id}));
        }
        detach(application);
    }
}

void AutSupervisor::controllerGone(int controllerId)
{
    // Its runner was killed or lost the server. Nobody controls its AUTs any more, so a
    // process started for it ends; the hook of any other AUT learns of it from a close
    // without a "detach" notice.
    m_attachFailures.remove(controllerId);
    const QList<Application *> applications = m_applications.values();
    for (Application *application : applications) {
        if (m_router->ownerOf(application->id) != controllerId)
            continue;
        // A started process is ended. Its record stays until its finished handler runs, because
        // forgetIfGone keeps records that still have a process.
        if (application->process && application->process->state() != QProcess::NotRunning)
            endProcess(application);
        detach(application);
    }
}

void AutSupervisor::detach(Application *application)
{
    const int id = application->id;
    // The owner is cleared first, so forgetIfGone below can drop a record that has nothing else
    // holding it.
    m_router->setOwner(id, -1);
    if (application->hasPendingStart) {
        // A failed start may forget the application altogether.
        finishStart(application, InvalidApplicationId);
        application = m_applications.value(id);
        if (!application)
            return;
    }
    if (const int hook = m_router->hookOf(id)) {
        // Clearing the hook before closing the connection makes a later hookGone for it return
        // early, since the ids no longer match.
        m_router->setHook(id, 0);
        m_host->closeConnection(hook);
    }
    forgetIfGone(application);
}

AutSupervisor::HookBinding AutSupervisor::bindHook(int connectionId, int attachFor, int claimedApplication, const QString &name)
{
    Application *application = nullptr;
    HookBinding binding;
    // A hook that is attaching names its record directly. If that record is gone, a new one is
    // made below.
    if (attachFor >= 0) {
        application = m_applications.value(attachFor);
    } else if (Application *claimed = m_applications.value(claimedApplication)) {
        // A token claims its record only the first time. A second process that presents the same
        // token gets a fresh, unowned record.
        if (!m_router->hookOf(claimed->id) && !claimed->hadHook)
            application = claimed;
    }
    if (!application) {
        application = newApplication(m_router->nextId(), -1);
        application->name = name;
        binding.announce = true;
    }
    if (application->name.isEmpty())
        application->name = name;
    // An AUT whose starter has gone is as ownerless as one that came on its own.
    if (m_router->ownerOf(application->id) < 0 && !application->hasPendingStart)
        binding.announce = true;
    m_router->setHook(application->id, connectionId);
    application->hadHook = true;
    binding.applicationId = application->id;
    return binding;
}

void AutSupervisor::hookWelcomed(const HookBinding &binding, bool attached)
{
    Application *application = m_applications.value(binding.applicationId);
    // Only an attach waits for this point. A run was answered when its process started.
    if (attached && application && application->hasPendingStart)
        finishStart(application, application->id);
    if (binding.announce) {
        // Every controller hears of the application, and one of them claims it with waitForClient.
        for (int controller : m_router->controllers())
            m_router->send(controller, ServerAddress, QStringLiteral("requestAUTConnection"), {binding.applicationId});
    }
}

void AutSupervisor::hookGone(int connectionId, int applicationId)
{
    Application *application = m_applications.value(applicationId);
    // A connection that is no longer the hook for this id, such as one replaced or cleared by
    // detach, changes nothing.
    if (!application || m_router->hookOf(applicationId) != connectionId)
        return;
    m_router->setHook(applicationId, 0);
    // A process the server started reports its own end; for any other AUT the hook's
    // connection is all there is.
    if (!application->process && !m_router->saidAboutToExit(applicationId))
        m_router->notifyOwner(applicationId, QStringLiteral("appExited"), {applicationId});
    forgetIfGone(application);
}

void AutSupervisor::attachConnectionGone(int applicationId, const QString &reason)
{
    if (Application *application = m_applications.value(applicationId)) {
        if (application->hasPendingStart) {
            const int owner = m_router->ownerOf(applicationId);
            // The reason is kept only when there is one and a controller owns the attempt. A later
            // failure of the same owner replaces it.
            if (!reason.isEmpty() && owner >= 0)
                m_attachFailures.insert(owner, reason);
            finishStart(application, AttachConnectFailed);
        }
    }
}

void AutSupervisor::attachDiagnosis(const PeerRequest &request, int controllerId)
{
    // take removes the entry, so a second request gets an empty string.
    m_router->reply(request, m_attachFailures.take(controllerId));
}

bool AutSupervisor::answerOutputRequest(int controllerId, const FrameHeader &header, const QByteArray &frame)
{
    Application *application = m_applications.value(header.to);
    // false lets the caller handle the frame another way, as for an attached AUT, which has no
    // process.
    if (!application || !application->process)
        return false;
    BoundedBuffer *buffer = nullptr;
    if (MessageCodec::hasMessageName(frame, m_readStdoutName))
        buffer = &application->process->standardOutput();
    else if (MessageCodec::hasMessageName(frame, m_readStderrName))
        buffer = &application->process->standardError();
    if (!buffer)
        return false;
    FrameHeader answer;
    answer.type = FrameType::Reply;
    // The reply appears to come from the AUT and carries the request's serial, so the controller
    // can match it to its request.
    answer.from = application->id;
    answer.to = controllerId;
    answer.serial = header.serial;
    m_router->deliver(controllerId, MessageCodec::encodeReply(answer, {QString::fromLocal8Bit(buffer->take())}));
    return true;
}

void AutSupervisor::forgetIfGone(Application *application)
{
    const int id = application->id;
    // The record stays while a process, a hook, a pending start or an owner still holds it.
    if (application->process || m_router->hookOf(id) || application->hasPendingStart || m_router->ownerOf(id) >= 0)
        return;
    // An AUT that connected on its own stays known while nobody has picked it up yet.
    m_applications.remove(id);
    m_router->removeApplication(id);
    // Revoking the token means no later hook can claim this id with it.
    m_host->revokeLaunchToken(id);
    delete application;
}

} // namespace Pravik
