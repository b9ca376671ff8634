// The inspector's life: set-up of the AUT for spying, the standard-input poll, the output
// framing and the command table. The commands themselves are in appinspectorcommands.cpp
// and appinspectorqueries.cpp, picking in appinspectorpicking.cpp.

#include "runner/appinspector.h"

#include "objectmodel/inspector.h"
#include "objectmodel/object.h"
#include "platform/standardinput.h"
#include "runner/eventloopquit.h"
#include "runner/inspectorcommandline.h"
#include "runner/outputline.h"
#include "runner/querymodes.h"
#include "runner/runnersocket.h"

#include "ipc/ipc.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

namespace Pravik {

namespace {

// Works on a copy taken by value, so the caller's settings keep their naming scheme; only the
// session built from it gets scheme 0.
ProcessSettings withDefaultNaming(ProcessSettings process)
{
    process.namingScheme = 0;
    return process;
}

} // namespace

// The session starts in the inspector mode and gets this object as its mode, so the session's
// registration, connection and start-failure notices come back to the handlers below.
AppInspector::AppInspector(const ProcessSettings &process)
    : m_session(ApplicationInspectorMode, withDefaultNaming(process))
{
    m_session.setMode(this);
    m_session.configuration().ideMode = true;
}

AppInspector::~AppInspector()
{
    // What the run does while it ends is the runner's own business: this mode is half gone.
    m_session.setMode(nullptr);
}

// The list is built from runnerCapabilities() on the first call only and the same list is returned
// after that.
const QStringList &AppInspector::knownIdeCapabilities()
{
    static const QStringList names = runnerCapabilities();
    return names;
}

bool AppInspector::start()
{
    // An empty attach name means the configured AUT is run. m_startedAut is true only when the
    // current context has no application yet (appid < 0), and stopInspecting later kills only such
    // an AUT.
    if (m_attachName.isEmpty()) {
        // With --autid the application runs already.
        m_startedAut = m_session.contexts().current()->appid < 0;
        m_session.lifecycle().runApplication(m_session.configuration().aut);
        return true;
    }
    // If the attach fails, the error is reported and the event loop quits with code 1. The method
    // still returns true.
    QString error;
    const SharedPtr<ApplicationContext> context = m_session.applications().attachToApplication(m_attachName, QString(), -1, -1, &error);
    if (!context->isValid()) {
        writeError(QStringLiteral("Could not attach to '%1': %2").arg(m_attachName, error));
        quitEventLoop(1);
        return true;
    }
    // The attached context becomes both the default and the main context, so later commands are
    // sent to it.
    m_session.contexts().setDefaultContext(context);
    m_session.contexts().setMain(context);
    return true;
}

bool AppInspector::applicationRegistered(const SharedPtr<ApplicationContext> &context)
{
    // A registration that arrives during teardown is accepted but ignored.
    if (m_session.isTearingDown())
        return true;
    // This is paired with the unblocking call after finishAppInit. Any early return added between
    // the two would leave process sends blocked.
    m_session.connections().blockProcessSend(true);
    m_inspectedAppId = context->appid;
    m_inspectedName = context->name;
    // startSpying carries the appId of the default socket's IPC, so the AUT knows where to report.
    m_session.connections().send(context->appid, QStringLiteral("startSpying"), {m_session.connections().defaultSocket()->ipc()->appId()});
    if (!m_session.configuration().objectMapFileName.isEmpty())
        m_session.objectMaps().sendObjectMap(context);
    {
        // The context counts as set up only after "initDone", so it is made current by hand.
        const SharedPtr<ApplicationContext> previous = m_session.contexts().current();
        // The previous context is put back only if it is valid; otherwise the new context stays
        // current.
        m_session.applications().temporarySetApplicationContext(context);
        bool ok = false;
        m_session.lifecycle().initAUT(&ok);
        m_session.remoteModel().registerApplication(context);
        if (previous->isValid())
            m_session.applications().temporarySetApplicationContext(previous);
    }
    m_session.objectMaps().sendNamingScheme(context);
    m_session.lifecycle().finishAppInit(context);
    m_session.connections().blockProcessSend(false);

    // The timer is created once and reused by later registrations. It polls every 100 ms.
    if (!m_stdinTimer) {
        m_stdinTimer = new QTimer(this);
        m_stdinTimer->setObjectName(QStringLiteral("inspectorStdinPoll"));
        m_stdinTimer->setInterval(100);
        connect(m_stdinTimer, &QTimer::timeout, this, &AppInspector::pollStandardInput);
    }
    m_stdinTimer->start();
    // The poll alone would keep each command waiting up to its interval: a command is read
    // as soon as it arrives, and the poll stays for input that gives no such notice.
    if (!m_stdinNotifier) {
        // The notifier watches STDIN_FILENO and is also created only once.
        m_stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdinNotifier, &QSocketNotifier::activated, this, &AppInspector::pollStandardInput);
    }
    QString filterError;
    // A spy filter that cannot be loaded gives only a warning, and inspection goes on without it.
    m_spyFilters = loadSpyFilters(&filterError);
    if (!filterError.isEmpty())
        writeError(QStringLiteral("Warning: spy filters not loaded: ") + filterError);
    // @ready tells the controller that commands are accepted from now on.
    writeReply(QStringLiteral("@ready"));
    return true;
}

bool AppInspector::connectionClosed(const AutAddress &address)
{
    // Only the inspected application's connection matters, and nothing is reported during
    // teardown.
    if (address.appid != m_inspectedAppId || m_session.isTearingDown())
        return true;
    // The id is cleared before quitting, so executeCommandLine does not enable the notifier again
    // for a dead application.
    m_inspectedAppId = -1;
    if (m_stdinNotifier)
        m_stdinNotifier->setEnabled(false);
    writeError(QStringLiteral("Error: the application '%1' has exited; the inspector ends").arg(m_inspectedName));
    if (m_stdinTimer)
        m_stdinTimer->stop();
    quitEventLoop(0);
    return true;
}

bool AppInspector::startFailed(const QString &reason)
{
    // Every line the inspector writes is framed, the reason's own lines (standard error of the
    // application) among them.
    const QStringList lines = reason.trimmed().split(QLatin1Char('\n'));
    // For example, a reason of "boom\nmore\n" is trimmed and split into "Error: boom" and "more".
    // An empty reason still splits into one empty line, so first() always has an element.
    writeError(QStringLiteral("Error: ") + lines.first());
    for (const QString &line : lines.mid(1))
        writeError(line);
    return true;
}

void AppInspector::pollStandardInput()
{
    // A command waiting for the AUT serves events, this poll among them; the next command
    // waits until it is done, so that replies never interleave.
    if (m_executing || m_inputEnded || !standardInputHasData())
        return;
    // At most 4096 bytes are read per notice; the rest waits for the next notice or poll.
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // An interrupted read or one with no data yet is retried at the next notice or timeout.
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero means end of input, and any other error is treated the same way.
    if (got <= 0) {
        // The controller is gone: nobody is left to read replies or to send "quit".
        m_inputEnded = true;
        if (m_stdinNotifier)
            m_stdinNotifier->setEnabled(false);
        // A last line without a newline is still run, unless it is the tail of an overlong line
        // being dropped.
        if (!m_pendingInput.isEmpty() && !m_droppingLongLine)
            executeCommandLine(QString::fromUtf8(m_pendingInput));
        m_pendingInput.clear();
        if (!m_session.isTearingDown())
            stopInspecting();
        return;
    }
    // Bytes pile up until a newline arrives. For "list\nq", "list" runs and "q" waits in
    // m_pendingInput.
    m_pendingInput.append(buffer, int(got));
    int lineFeed;
    while ((lineFeed = m_pendingInput.indexOf('\n')) >= 0) {
        const QByteArray line = m_pendingInput.left(lineFeed);
        m_pendingInput.remove(0, lineFeed + 1);
        // After an overlong line, the text up to the next newline is still part of it, so it is
        // skipped.
        if (m_droppingLongLine) {
            m_droppingLongLine = false;
            continue;
        }
        executeCommandLine(QString::fromUtf8(line));
        // A command such as quit can end input or start teardown, and then the lines after it are
        // not run.
        if (m_inputEnded || m_session.isTearingDown())
            return;
    }
    // Only an unterminated remainder can grow past the limit. It is discarded, and the flag drops
    // the rest of that line when its newline comes.
    if (m_pendingInput.size() > s_maximumLineLength) {
        writeError(QStringLiteral("Error: command line longer than %1 bytes ignored").arg(s_maximumLineLength));
        m_pendingInput.clear();
        m_droppingLongLine = true;
    }
}

const QVector<AppInspector::Command> &AppInspector::commands()
{
    // Names are matched exactly and in order, so "retrieve" never catches "retrieveTable". Each
    // short alias shares the handler of its long name.
    static const QVector<Command> table{
        {"pick", &AppInspector::commandPick},
        {"p", &AppInspector::commandPick},
        {"cancelPick", &AppInspector::commandCancelPick},
        {"quit", &AppInspector::commandQuit},
        {"q", &AppInspector::commandQuit},
        {"exit", &AppInspector::commandQuit},
        {"list", &AppInspector::commandList},
        {"l", &AppInspector::commandList},
        {"filter", &AppInspector::commandFilter},
        {"f", &AppInspector::commandFilter},
        {"grabWindow", &AppInspector::commandGrabWindow},
        {"grabDesktop", &AppInspector::commandGrabDesktop},
        {"retrieveTable", &AppInspector::commandRetrieveTable},
        {"retrieveDared", &AppInspector::commandRetrieveDared},
        {"retrieve", &AppInspector::commandRetrieve},
        {"clearHighlight", &AppInspector::commandClearHighlight},
        {"highlightObject", &AppInspector::commandHighlightObject},
        {"convertName", &AppInspector::commandConvertName},
        {"checkNames", &AppInspector::commandCheckNames},
        {"symbolicName", &AppInspector::commandSymbolicName},
        {"scriptedRealName", &AppInspector::commandScriptedRealName},
        {"parent", &AppInspector::commandParent},
        {"reloadObjectMap", &AppInspector::commandReloadObjectMap},
        {"inspecting", &AppInspector::commandInspecting},
        {"setIDECapabilities", &AppInspector::commandSetIDECapabilities},
        {"dumpObject", &AppInspector::commandDumpObject},
        {"visualActionAt", &AppInspector::commandVisualActionAt},
        {"visualSearchRange", &AppInspector::commandVisualSearchRange},
    };
    return table;
}

void AppInspector::executeCommandLine(const QString &line)
{
    // A blank line parses to no words and does nothing.
    const QStringList words = parseInspectorCommandLine(line);
    if (words.isEmpty())
        return;
    const QString command = words.first();
    const QStringList arguments = words.mid(1);
    for (const Command &entry : commands()) {
        if (command == QLatin1String(entry.name)) {
            // Input that comes while the command waits for the AUT stays in the pipe; the
            // notice of it would only come again and again meanwhile.
            const bool notifying = m_stdinNotifier && m_stdinNotifier->isEnabled();
            if (notifying)
                m_stdinNotifier->setEnabled(false);
            // While the flag is set, pollStandardInput returns at once, even when event loops
            // nested in the handler run it, so replies never interleave.
            m_executing = true;
            (this->*entry.handler)(command, arguments);
            m_executing = false;
            if (notifying && !m_inputEnded && !m_session.isTearingDown() && m_inspectedAppId >= 0)
                m_stdinNotifier->setEnabled(true);
            return;
        }
    }
    // An unknown command gets no @ reply, only the error line.
    writeError(QStringLiteral("Unknown command: %1").arg(command));
}

void AppInspector::writeReply(const QString &text)
{
    // Replies go to standard output and errors to standard error, both framed with the SSPY:
    // prefix.
    writeOutputLine(stdout, QStringLiteral("SSPY:") + text);
}

void AppInspector::writeError(const QString &text)
{
    writeOutputLine(stderr, QStringLiteral("SSPY:") + text);
}

void AppInspector::pass(const QString &command, const QString &detail)
{
    // For example, command "list" with detail "3" gives "SSPY:@list pass 3".
    writeReply(QStringLiteral("@%1 pass %2").arg(command, detail));
}

void AppInspector::fail(const QString &command, const QString &detail)
{
    // A failure is reported on both streams: the framed @ reply for the controller and a readable
    // error line.
    writeReply(QStringLiteral("@%1 fail %2").arg(command, detail));
    writeError(QStringLiteral("Error in command %1: %2").arg(command, detail));
}

int AppInspector::currentAppId() const
{
    // Queries go to whatever context is current, not necessarily the inspected one.
    return m_session.contexts().current()->appid;
}

SharedPtr<Object> AppInspector::findObject(const QString &name) const
{
    // An empty name gives a null object without asking the object model.
    if (name.isEmpty())
        return SharedPtr<Object>();
    return m_session.objectModel().findObject(name);
}

QString AppInspector::realNameOf(const SharedPtr<Object> &object)
{
    if (!object)
        return QString();
    bool failed = false;
    // A failed call gives an empty string, the same as a null object.
    const QVariant answer = m_session.connections().call(currentAppId(), QStringLiteral("spyRealName"), {object->id()}, &failed);
    return failed ? QString() : answer.toString();
}

QString AppInspector::highlightFlag(const SharedPtr<Object> &object)
{
    bool failed = false;
    const QVariant answer = m_session.connections().call(currentAppId(), QStringLiteral("supportsHighlight"), {object->id()}, &failed);
    // "H" comes only from a reply that is a Bool and true; any other reply or a failed call gives
    // "h".
    return !failed && answer.type() == QVariant::Bool && answer.toBool() ? QStringLiteral("H") : QStringLiteral("h");
}

void AppInspector::end(int exitCode)
{
    // During teardown the end request is ignored, so stopInspecting does not run twice.
    if (!m_session.isTearingDown())
        stopInspecting(exitCode);
}

void AppInspector::stopInspecting(int exitCode)
{
    // blockGUI and stopSpying are sent only while the current application's connection is alive.
    const int appid = currentAppId();
    if (appid >= 0 && !m_session.connections().connectionLost(appid)) {
        m_session.connections().send(appid, QStringLiteral("blockGUI"), {false});
        m_session.connections().send(appid, QStringLiteral("stopSpying"), {-1});
    }
    if (m_stdinTimer)
        m_stdinTimer->stop();
    if (m_stdinNotifier)
        m_stdinNotifier->setEnabled(false);
    // Its end is asked for: no news for the controller.
    m_inspectedAppId = -1;
    // The AUT this inspector started goes with it; one it attached to stays.
    if (m_startedAut)
        m_session.lifecycle().killApplications();
    // The session is closed before the event loop quits with the given exit code.
    m_session.lifecycle().close();
    quitEventLoop(exitCode);
}

} // namespace Pravik
