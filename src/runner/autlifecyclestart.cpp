// Starting and attaching AUTs from a script: the connection of each AUT, the server request
// that launches or finds it, and the wait until it has registered and been set up.

#include "runner/autlifecycle.h"

#include "runner/applicationcontexts.h"
#include "runner/autconnections.h"
#include "runner/errorcodes.h"
#include "runner/launcherarguments.h"
#include "runner/outputline.h"
#include "runner/processsettings.h"
#include "runner/resultlog.h"
#include "runner/runconfiguration.h"
#include "runner/runnersocket.h"
#include "runner/scriptserverconnections.h"

#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "interpreter/videocapture.h"
#include "ipc/ipc.h"
#include "shared/settings.h"
#include "shared/startcodes.h"
#include "testlib/testresult.h"
#include "testlib/testsettingstype.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <limits>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(startTrace, "pravik.runner.start", QtWarningMsg)

const QString kGeneral = QStringLiteral("General");
constexpr int kDefaultAutTimeoutSeconds = 20;

// A value of the user's server settings, which the configuration actions write unquoted for
// numbers and quoted for text.
QString userServerSetting(const QString &key, const QString &defaultValue)
{
    const Settings settings(Settings::Server);
    QString raw;
    if (!settings.readRawText(kGeneral, key, &raw))
        return defaultValue;
    if (!raw.trimmed().startsWith(QLatin1Char('"')))
        return raw.trimmed();
    return settings.readString(kGeneral, key, defaultValue);
}

} // namespace

QString AutLifecycle::autTimeout()
{
    if (!m_autTimeout) {
        QString seconds = userServerSetting(QStringLiteral("/AUTTimeout"), QString::number(kDefaultAutTimeoutSeconds));
        // The server may know better, but a server that does not answer leaves the local value.
        bool failed = false;
        const QVariant answer = m_connections.defaultSocket()->ipc()->call(
            QStringLiteral("info"), {QStringLiteral("AUTTimeout"), seconds, m_process.settingsGroup}, &failed);
        if (!failed && answer.isValid())
            seconds = answer.toString();
        m_autTimeout = seconds;
    }
    return *m_autTimeout;
}

int AutLifecycle::autTimeoutSeconds()
{
    bool isNumber = false;
    const int seconds = autTimeout().trimmed().toInt(&isNumber);
    if (!isNumber || seconds <= 0)
        return kDefaultAutTimeoutSeconds;
    // Timers take milliseconds as an int.
    return qMin(seconds, std::numeric_limits<int>::max() / 1000);
}

int AutLifecycle::autPmTimeout()
{
    if (!m_autPmTimeout) {
        // The key the server configuration action writes.
        QString ms = userServerSetting(QStringLiteral("/AUTPostMortemTimeout"), QString());
        bool failed = false;
        const QVariant answer = m_connections.defaultSocket()->ipc()->call(
            QStringLiteral("info"), {QStringLiteral("AUTPMTimeout"), ms, m_process.settingsGroup}, &failed);
        if (!failed && answer.isValid())
            ms = answer.toString();
        m_autPmTimeout = ms;
    }
    return m_autPmTimeout->trimmed().toInt();
}

RunnerSocket *AutLifecycle::openAutConnection(const QString &host, int port, QString *error)
{
    if (port > 65535) {
        if (error)
            *error = QStringLiteral("Invalid server port %1").arg(port);
        return nullptr;
    }
    if (m_mode == EmbeddedMode && m_process.serverHost.isEmpty()) {
        // An interpreter outside a test run has no server configured: the first start names it.
        m_process.serverHost = host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
        m_process.serverPort = port < 1 ? DefaultServerPort : quint16(port);
    }
    const QString serverHost = host.isEmpty() ? m_process.host() : host;
    const quint16 serverPort = port < 1 ? m_process.port() : quint16(port);
    QString failure;
    RunnerSocket *connection = m_connections.connectToServer(serverHost, serverPort, &failure);
    if (!connection) {
        if (error)
            *error = failure;
        return nullptr;
    }
    if (!connection->isOpen()) {
        if (error)
            *error = QStringLiteral("Connection to server was closed");
        discardConnection(connection);
        return nullptr;
    }
    return connection;
}

void AutLifecycle::discardConnection(RunnerSocket *connection)
{
    m_contexts.forgetSocket(connection);
    connection->close();
    delete connection;
}

SharedPtr<ApplicationContext> AutLifecycle::startApplication(const QString &autCommand, const QString &host, int port,
                                                       int timeout, QString *error)
{
    RunnerSocket *connection = openAutConnection(host, port, error);
    if (!connection)
        return ApplicationContext::empty();
    const int appid = connection->ipc()->appId();
    const QString label = QStringLiteral("Starting application \"%1\"").arg(autCommand);
    m_connections.broadcast(QStringLiteral("log"), {appid, QStringLiteral("<b>%1</b>&nbsp;'%2'...").arg(label, autCommand)});
    return callAndGetAppContext(QStringLiteral("run"), getStartApplicationArguments(appid, autCommand, port),
                                autCommand, connection, timeout, error);
}

SharedPtr<ApplicationContext> AutLifecycle::attachToApplication(const QString &name, const QString &host, int port,
                                                          int timeout, QString *error)
{
    m_config.aut = name;
    RunnerSocket *connection = openAutConnection(host, port, error);
    if (!connection)
        return ApplicationContext::empty();
    const int appid = connection->ipc()->appId();
    const QString label = QStringLiteral("Attaching to application \"%1\"").arg(name);
    m_connections.broadcast(QStringLiteral("log"), {appid, QStringLiteral("<b>%1</b>&nbsp;'%2'...").arg(label, name)});
    return callAndGetAppContext(QStringLiteral("attach"), getAttachToApplicationArguments(appid, name), name,
                                connection, timeout, error);
}

SharedPtr<ApplicationContext> AutLifecycle::startLauncher(const QString &launcherName, const QString &host, int port,
                                                    int timeout, const QMap<QString, QVariant> &configuration,
                                                    QString *error)
{
    m_visualAut = true;
    const SharedPtr<ApplicationContext> context =
        startApplication(QStringLiteral("__pravik__") + launcherName, host, port, timeout, error);
    // Also after a failed start, so that the next AUT is not taken for a launcher's.
    m_visualAut = false;
    if (!context->isValid())
        return context;
    const FunctionCallResult<void> setUp = connectToRemote(context, configuration);
    if (setUp.failed()) {
        if (error)
            *error = setUp.errorText();
        return ApplicationContext::empty();
    }
    if (m_config.ideMode)
        printRegistrationLine(context);
    return context;
}

FunctionCallResult<void> AutLifecycle::connectToRemote(const SharedPtr<ApplicationContext> &context,
                                                 QMap<QString, QVariant> configuration)
{
    const QString passwordKey = QStringLiteral("VncPasswordKey");
    if (configuration.contains(passwordKey)) {
        const FunctionCallResult<QString> password =
            TestSettingsType::getPassword(configuration.value(passwordKey).toString());
        if (password.failed())
            return FunctionCallResult<void>::failure(password.errorText());
        configuration.insert(QStringLiteral("VncPassword"), password.value());
    }
    const QVariantMap answer = m_connections.call(context->appid, QStringLiteral("launcherInit"), {configuration}).toMap();
    bool hasCode = false;
    const int code = answer.value(QStringLiteral("code")).toInt(&hasCode);
    // An answer without a code is no success.
    if (hasCode && code == 0) {
        if (m_config.ideMode)
            writeOutputLine(stdout, QStringLiteral("launcher succeded: %1").arg(context->appid));
        return FunctionCallResult<void>();
    }
    QString message = answer.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("Unknown error");
    if (m_config.ideMode) {
        writeOutputLine(stdout, QStringLiteral("launcher failed: %1 %2 %3")
                              .arg(context->appid)
                              .arg(answer.value(QStringLiteral("code")).toString(), message));
    }
    detachFromApplication(context);
    return FunctionCallResult<void>::failure(message);
}

bool AutLifecycle::initCurrentApplicationContext(const QString &commandLine)
{
    const SharedPtr<ApplicationContext> context = m_contexts.current();
    if (context->appid < 0) {
        m_run.fatal(context->appid, QString());
        return false;
    }
    // Installing the remote inspector on the Inspector comes with the remote object model.
    if (!commandLine.isEmpty())
        context->name = splitLauncherWords(commandLine).value(0);
    context->commandLine = commandLine;
    context->startTime = QDateTime::currentDateTime();
    m_contexts.add(context);
    return true;
}

SharedPtr<ApplicationContext> AutLifecycle::callAndGetAppContext(const QString &command, const ArgumentList &arguments,
                                                           const QString &commandLine, RunnerSocket *connection,
                                                           int timeout, QString *error)
{
    // Other AUTs wait until this one is set up. An AUT picked up while another one is being
    // set up must not end the outer set-up's fixation.
    const bool wasFixated = m_connections.isContextFixated();
    m_connections.fixateCurrentContext(true);
    bool failed = false;
    // The option holds this connection's messages, the AUT's registration among them, until
    // the answer is here and the context exists.
    const QVariant answer = connection->ipc()->call(command, arguments, &failed, true);
    bool isNumber = false;
    const int answeredId = answer.toInt(&isNumber);
    const int appid = !failed && answer.isValid() && isNumber ? answeredId : -1;

    SharedPtr<ApplicationContext> context(new ApplicationContext(appid, QString()));
    context->socket = connection;
    if (appid < 0 && error) {
        m_connections.fixateCurrentContext(wasFixated);
        QString title;
        // The text names the application this call was for, not the command-line AUT.
        Pravik::errorString(appid, commandLine.isEmpty() ? m_config.aut : commandLine, &title, error);
        // Attach keys that differ look like any failed connection; the server can tell.
        if (appid == StartError::AttachConnectFailed && connection->isOpen()) {
            bool noReason = false;
            const QString why = connection->ipc()->call(QStringLiteral("attachDiagnosis"), {}, &noReason).toString();
            if (!noReason && !why.isEmpty())
                *error += QLatin1Char(' ') + why.left(1).toUpper() + why.mid(1) + QLatin1Char('.');
        }
        context->socket = nullptr;
        discardConnection(connection);
        return context;
    }

    const SharedPtr<ApplicationContext> previous = m_contexts.current();
    m_contexts.setCurrent(context);
    if (!initCurrentApplicationContext(commandLine)) {
        // The error code went the fatal way; an embedded run goes on after the report.
        m_contexts.setCurrent(previous);
        m_connections.fixateCurrentContext(wasFixated);
        context->socket = nullptr;
        discardConnection(connection);
        return ApplicationContext::empty();
    }
    m_run.contextSwitched();

    // An AUT that connected on its own has no command line yet.
    const QString shownName = commandLine.isEmpty() ? QString::number(appid) : commandLine;
    QString failure;
    if (!waitForAppContextInited(context, timeout)) {
        if (!m_pendingSanityMessage.isEmpty()) {
            failure = m_pendingSanityMessage;
            m_pendingSanityMessage.clear();
        } else if (m_earlyExitTexts.contains(context->appid)) {
            failure = QStringLiteral("Application '%1' could not be started: %2")
                          .arg(shownName, m_earlyExitTexts.take(context->appid));
        } else {
            failure = QStringLiteral("Application '%1' did not register and initialise in time").arg(shownName);
            const QString why = registrationDiagnosis(connection, context->appid);
            if (!why.isEmpty())
                failure += QStringLiteral(": ") + why;
        }
    } else if (!updateStaticAUTInfo(context)) {
        failure = QStringLiteral("Application '%1' did not tell its process information").arg(shownName);
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        // A program this start launched is of no use to anyone now; left running it would
        // outlive the test run. An attached or picked-up AUT belongs to someone else.
        if (command == QLatin1String("run"))
            m_connections.call(QStringLiteral("killProcesses"), {context->appid});
        removeContext(context->appid);
        m_connections.fixateCurrentContext(wasFixated);
        context->socket = nullptr;
        discardConnection(connection);
        return ApplicationContext::empty();
    }

    // No object model observer (an inspector view) exists in this build to hear of the new AUT.
    m_connections.fixateCurrentContext(wasFixated);
    if (m_config.videoCapture)
        startVideoCaptureFor(context);
    return context;
}

void AutLifecycle::startVideoCapturesOfCommandLineAuts()
{
    if (!m_config.videoCapture)
        return;
    // An AUT of the command line registered before there was a script to record it for.
    const QList<SharedPtr<ApplicationContext>> contexts = m_contexts.list();
    for (const SharedPtr<ApplicationContext> &context : contexts) {
        if (context->appid >= 0 && context->socket && !context->videoCapture)
            startVideoCaptureFor(context);
    }
}

void AutLifecycle::startVideoCaptureFor(const SharedPtr<ApplicationContext> &context)
{
    Interpreter *interpreter = ScriptTestCase::ip;
    if (!interpreter && m_mode == EmbeddedMode)
        interpreter = Interpreter::self();
    if (!interpreter) {
        writeOutputLine(stderr, QStringLiteral("Cannot capture video, no script interpreter available"));
        return;
    }
    const FunctionCallResult<void> started = startVideoCapture(context, interpreter);
    if (started.succeeded())
        return;
    if (m_mode == EmbeddedMode) {
        interpreter->showError(started.errorText());
    } else if (m_results.result()) {
        m_results.result()->addError(QStringLiteral("Video Capture failed for %1").arg(context->name), started.errorText(),
                               interpreter->errorCallStack());
    }
}

bool AutLifecycle::waitForAppContextInited(const SharedPtr<ApplicationContext> &context, int timeout)
{
    if (context->initialized)
        return true;
    if (!context->socket) {
        qCDebug(startTrace) << "AUT socket closed during startup";
        return false;
    }
    const qint64 limitMs = qint64(timeout < 0 ? autTimeoutSeconds() : timeout) * 1000;
    QPointer<IPC> connection(context->socket->ipc());
    QElapsedTimer elapsed;
    elapsed.start();
    // Only wakes the wait up when nothing else arrives before the limit.
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    for (;;) {
        if (elapsed.elapsed() > limitMs) {
            qCDebug(startTrace) << "Timeout";
            return false;
        }
        const bool open = connection && connection->dispatchMessages();
        if (context->initialized)
            return true;
        if (!open) {
            qCDebug(startTrace) << "AUT socket closed during startup";
            return false;
        }
        wakeUp.start(int(qBound<qint64>(1, limitMs - elapsed.elapsed() + 1, std::numeric_limits<int>::max())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (context->initialized)
            return true;
        // The registration may run the whole test case inside this wait; once the run ends
        // there is nothing left to wait for.
        if (m_run.isTearingDown()) {
            qCDebug(startTrace) << "Run ended during startup";
            return false;
        }
    }
}

bool AutLifecycle::updateStaticAUTInfo(const SharedPtr<ApplicationContext> &context)
{
    const QVariant pid = m_connections.call(context->appid, QStringLiteral("getPID"), {});
    if (!pid.isValid())
        return false;
    if (pid.toInt() > 0)
        context->pid = pid.toInt();

    const QVariant startTime = m_connections.call(context->appid, QStringLiteral("autInfo"), {QStringLiteral("startTime")});
    if (!startTime.isValid())
        return false;
    if (startTime.toLongLong() != 0)
        context->startTime = QDateTime::fromMSecsSinceEpoch(startTime.toLongLong());

    const QVariant arguments = m_connections.call(context->appid, QStringLiteral("autInfo"), {QStringLiteral("arguments")});
    if (!arguments.isValid())
        return false;
    const QStringList words = arguments.toStringList();
    if (!words.isEmpty())
        context->commandLine = words.join(QLatin1Char(' '));
    return true;
}

void AutLifecycle::printRegistrationLine(const SharedPtr<ApplicationContext> &context) const
{
    const QString host = context->socket ? context->socket->peerHost() : QString();
    const quint16 port = context->socket ? context->socket->peerPort() : 0;
    // One pass: the percent-encoded name holds "%2F" and the like, which a later arg() would fill.
    writeOutputLine(stdout, QStringLiteral("application registered server: %1 %2 aut: %3 %4")
                                .arg(host, QString::number(port),
                                     QString::fromLatin1(QUrl::toPercentEncoding(context->name)),
                                     QString::number(context->appid)));
}

void AutLifecycle::noteEarlyExit(int appid, const QString &text)
{
    const SharedPtr<ApplicationContext> context = m_contexts.find(appid);
    if (text.isEmpty() || context->appid == -1 || context->initialized)
        return;
    m_earlyExitTexts.insert(appid, text);
    // The AUT of the command line has nobody waiting on it but the start timer, which would
    // wait out the whole time-out for an AUT that is gone already.
    if (m_runState == RunState::AwaitingRegistration && m_startTimer && appid == m_contexts.main()->appid)
        m_startTimer->start(0);
}

QString AutLifecycle::registrationDiagnosis(RunnerSocket *connection, int appid)
{
    if (!connection || !connection->isOpen() || appid < 0)
        return QString();
    // A server that cannot tell, or does not know the request, leaves the message as it was.
    bool failed = false;
    const QVariant answer =
        connection->ipc()->call(QStringLiteral("registrationDiagnosis"), {appid}, &failed);
    return failed ? QString() : answer.toString();
}

} // namespace Pravik
