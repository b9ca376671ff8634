/*
 * Runs the start-application mode. AppStarter sets itself as the run session's mode, and start()
 * starts the configured AUT or attaches to a named one. The command prompt on standard input is
 * opened only once an AUT has registered. The crash and connection-close callbacks print
 * application events. When no context remains, the event loop is left: at once after a crash, or
 * after a post-mortem wait that a new registration cancels. "exit" and the end of input both go
 * through end(), which stops the prompt, leaves the event loop and exits the process.
 */
#include "runner/appstarter.h"

#include "runner/applicationevents.h"
#include "runner/commandprompt.h"
#include "runner/console.h"
#include "runner/eventloopquit.h"
#include "runner/processexit.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cstdio>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(starterTrace, "pravik.runner.startapp", QtWarningMsg)

} // namespace

AppStarter::AppStarter(bool noUrl, int inputDescriptor, const ProcessSettings &process)
    : m_session(ApplicationStarterMode, process)
    , m_noUrl(noUrl)
    , m_prompt(new CommandPrompt(inputDescriptor, this))
{
    m_session.setMode(this);
    m_session.configuration().ideMode = true;
    connect(m_prompt, &CommandPrompt::lineRead, this, &AppStarter::executeCommand);
    // The end of input ends the run exactly as "exit" does, with code 0.
    connect(m_prompt, &CommandPrompt::endOfInput, this, [this] { end(0); });
    // Single shot: the post-mortem wait fires once, and starting the timer again restarts its
    // count.
    m_postMortemTimer.setSingleShot(true);
    m_postMortemTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_postMortemTimer, &QTimer::timeout, this, &AppStarter::postMortemTimeout);
}

AppStarter::~AppStarter()
{
    // What the run does while it ends is the runner's own business: this mode is half gone.
    m_session.setMode(nullptr);
}

QString AppStarter::webHookRefusal()
{
    return QStringLiteral("Starting a web application (--url, --nourl) is not available: this build has no web hook "
                          "(__pravik__webhook).");
}

bool AppStarter::start()
{
    // A URL or --nourl needs the web hook, so the run is refused with code -1; like every other
    // path, start() still answers true.
    if (!m_session.processSettings().url.isEmpty() || m_noUrl) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(webHookRefusal()));
        std::fflush(stderr);
        quitEventLoop(-1);
        return true;
    }
    // A configured AUT is started through the lifecycle, and attaching is not tried.
    if (!m_session.configuration().aut.isEmpty()) {
        m_session.lifecycle().runApplication(m_session.configuration().aut);
        return true;
    }
    if (m_attachTarget.isEmpty()) {
        std::fprintf(stderr, "No application to start.\n");
        std::fflush(stderr);
        quitEventLoop(-1);
        return true;
    }
    QString error;
    const SharedPtr<ApplicationContext> context =
        m_session.applications().attachToApplication(m_attachTarget, m_session.processSettings().host(), m_session.processSettings().port(), -1, &error);
    // attachToApplication signals failure with an appid below 0; when it gives no error text, a
    // message naming the target is used.
    if (context->appid < 0) {
        if (error.isEmpty())
            error = QStringLiteral("Could not attach to application '%1'").arg(m_attachTarget);
        std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        std::fflush(stderr);
        quitEventLoop(-1);
        return true;
    }
    m_session.applications().setApplicationContext(context);
    return true;
}

bool AppStarter::applicationRegistered(const SharedPtr<ApplicationContext> &context)
{
    // The object map, the wrappers and the object model, as a script would have them.
    m_session.lifecycle().initAppContext(context);
    // A registration during the post-mortem wait cancels the wait. The prompt is started only
    // once, even when several AUTs register.
    m_postMortemTimer.stop();
    if (!m_prompt->isActive())
        m_prompt->start();
    return true;
}

void AppStarter::executeCommand(const QString &line)
{
    qCDebug(starterTrace).noquote() << "Parsed commandline: '" + line + "'";
    const QString command = CommandPrompt::commandWord(line);
    // An empty line is no command: nothing to answer.
    if (command.isEmpty())
        return;
    if (command == QLatin1String("exit")) {
        end(0);
        return;
    }
    // Any other command word is reported with the whole line on standard error, and the runner
    // keeps going.
    std::fprintf(stderr, "Unknown Command: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool AppStarter::applicationCrashed(const AutAddress &address, const QString &crashText)
{
    // A crash is announced once per appid. Reports with an appid below 0 are not tracked and are
    // always printed.
    if (address.appid >= 0) {
        if (m_crashedAppIds.contains(address.appid))
            return true;
        m_crashedAppIds.insert(address.appid);
    }
    printApplicationEvent(QStringLiteral("crashed"), address);
    std::fprintf(stdout, "--- Start Backtrace ---\n%s\n--- End Backtrace ---\n", crashText.toLocal8Bit().constData());
    std::fflush(stdout);
    // The context is removed before the emptiness check, so the last AUT to crash ends the event
    // loop with 0.
    m_session.applications().removeApplicationContext(address.appid);
    // A crashed application does not come back: no post-mortem wait.
    if (m_session.applications().applicationContextList().isEmpty()) {
        m_postMortemTimer.stop();
        quitEventLoop(0);
    }
    return true;
}

bool AppStarter::connectionClosed(const AutAddress &address)
{
    // The exit that follows a crash was announced with the crash.
    if (!m_crashedAppIds.contains(address.appid))
        printApplicationEvent(QStringLiteral("exited"), address);
    // While other AUTs remain, a close changes nothing more; only the last one leads to the
    // shutdown.
    if (!m_session.applications().applicationContextList().isEmpty())
        return true;
    m_postMortemTimer.stop();
    // A wait below 1 ends the process at once, so 0 skips the post-mortem wait; otherwise it is
    // given to QTimer in milliseconds.
    const int wait = m_session.lifecycle().autPmTimeout();
    if (wait < 1) {
        end(0);
        return true;
    }
    // The application may hand over to another process of it, which registers meanwhile.
    m_postMortemTimer.start(wait);
    return true;
}

void AppStarter::postMortemTimeout()
{
    // An AUT may have registered during the wait; only an empty list still leaves the event loop,
    // with code 0.
    if (m_session.applications().applicationContextList().isEmpty())
        quitEventLoop(0);
}

void AppStarter::end(int code)
{
    // The prompt stops reading first; after the event loop is told to quit, ProcessExit ends the
    // process with the same code.
    m_prompt->stop();
    quitEventLoop(code);
    ProcessExit::exit(code);
}

} // namespace Pravik
