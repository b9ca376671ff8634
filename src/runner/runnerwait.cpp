// Waiting for objects in an AUT, and the small object operations beside it: highlighting,
// global bounds, the frozen-AUT probe and the image lookup setting.

#include "runner/runner.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptcontext.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectname.h"
#include "runner/objectreferenceresolver.h"
#include "runner/symbolicnamehint.h"
#include "runner/waitclock.h"
#include "testlib/testsettingstype.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <climits>

namespace Pravik {

namespace {

// QtWarningMsg turns off debug output of this category by default; warnings still show.
Q_LOGGING_CATEGORY(waitTrace, "pravik.runner.wait", QtWarningMsg)

class RunnerWaitClock : public WaitClock
{
public:
    // Times from construction, so nowMs is the time since this wait began; sleeping goes through
    // sleepwalk, which keeps serving events.
    explicit RunnerWaitClock(Runner *runner)
        : m_runner(runner)
    {
        m_timer.start();
    }
    qint64 nowMs() override { return m_timer.elapsed(); }
    void sleep(int ms) override { m_runner->sleepwalk(ms); }

private:
    Runner *m_runner;
    QElapsedTimer m_timer;
};

const QString &lostConnectionText()
{
    static const QString text = QStringLiteral("Lost connection to AUT");
    return text;
}

// The debugger of the running test script, when it may ask the user.
Debugger *activeDebugger()
{
    Interpreter *interpreter = ScriptTestCase::ip;
    Debugger *debugger = interpreter ? interpreter->debugger() : nullptr;
    // An inactive debugger counts as none, so nobody is asked.
    return debugger && debugger->isActive() ? debugger : nullptr;
}

} // namespace

SharedPtr<Object> Runner::waitForObject(const QString &name, bool checkReady, int timeoutMs)
{
    return waitForObjectGeneric(false, name, nullptr, checkReady, QString(), 0, 0, timeoutMs, true);
}

SharedPtr<Object> Runner::waitForObject(const SharedPtr<Object> &object, bool checkReady, int timeoutMs)
{
    return waitForObjectGeneric(false, QString(), object, checkReady, QString(), 0, 0, timeoutMs, true);
}

SharedPtr<Object> Runner::waitForObjectExists(const QString &name, bool checkReady, int timeoutMs)
{
    // With waitReady false the name is only looked up through the local Inspector: no readiness
    // call reaches the AUT and no hook runs.
    return waitForObjectGeneric(false, name, nullptr, checkReady, QString(), 0, 0, timeoutMs, false);
}

SharedPtr<Object> Runner::waitForObjectItem(const QString &name, const SharedPtr<Object> &container,
                                            const QString &itemText, int timeoutMs)
{
    // A null text would select the row and column form.
    const QString text = itemText.isNull() ? QStringLiteral("") : itemText;
    return waitForObjectGeneric(true, name, container, false, text, 0, 0, timeoutMs, true);
}

SharedPtr<Object> Runner::waitForObjectItem(const QString &name, const SharedPtr<Object> &container, int row,
                                            int column, int timeoutMs)
{
    // A null itemText selects the row and column form of the item call.
    return waitForObjectGeneric(true, name, container, false, QString(), row, column, timeoutMs, true);
}

// Each pass makes one lookup, returns the object when found, gives up when the AUT stopped
// responding or its connection is lost, and otherwise serves pending AUT data and events and
// sleeps a poll interval. A negative timeoutMs never times out.
SharedPtr<Object> Runner::waitForObjectGeneric(bool isItem, const QString &name, const SharedPtr<Object> &object,
                                               bool checkReady, const QString &itemText, int row, int column,
                                               int timeoutMs, bool waitReady)
{
    RunnerWaitClock ownClock(this);
    WaitClock &clock = m_waitClock ? *m_waitClock : ownClock;
    const qint64 startedAt = clock.nowMs();

    const bool byReference = static_cast<bool>(object);
    // A held object is asked of the AUT it came from; a name, of the current AUT.
    const int appid = byReference ? objectApplicationId(object) : m_currentAppContext->appid;
    ArgumentList args;
    args << (byReference ? QVariant(object->id()) : QVariant(name));
    QString function = QStringLiteral("objectReady");
    if (isItem) {
        if (itemText.isNull()) {
            args << row << column;
            function = QStringLiteral("getObjectItemByRowColIfReady");
        } else {
            args << itemText;
            function = QStringLiteral("getObjectItemIfReady");
        }
    }
    // The reference forms carry the object's id and a trailing 2: a plain wait by reference calls
    // objectReady2, an item by text under a container calls getObjectItemIfReady2.
    if (byReference)
        function += QLatin1Char('2');

    Interpreter *interpreter = ScriptTestCase::ip;
    const QString hookName = isItem ? QStringLiteral("waitUntilObjectItemReady") : QStringLiteral("waitUntilObjectReady");
    // The hook runs only for waits that check readiness, and only when the script defines a
    // function of that name.
    const bool hasHook = waitReady && interpreter && interpreter->hasFunction(hookName);

    // Called for its effect: the hint check below reads m_scriptedObjectMap directly.
    scriptedObjectMap();
    const ScriptContext scriptContext = ScriptContext::current();
    QString hint;
    bool hintTried = false;

    for (;;) {
        // Read again on each pass, since the debugger may become active while the wait runs.
        const bool debugging = TestSettingsType::s_objectNotFoundDebugging && activeDebugger();
        // Cleared on each pass so that lastError describes only this attempt.
        Inspector::self()->clearLastError();

        SharedPtr<Object> found;
        bool lost = false;
        bool failed = false;
        // Readiness and item waits ask the AUT; the others look up the name locally or accept a
        // held object that is still usable. With neither a name nor a usable object nothing is
        // found and the wait runs to its timeout.
        if (waitReady && (isItem || checkReady)) {
            found = callForObject(appid, function, args, &lost, &failed);
        } else if (!name.isEmpty()) {
            found = Inspector::self()->findObject(name);
        } else if (byReference && object->checkUsable(QStringLiteral("wait for the object"))) {
            // An object already held exists as long as it is usable.
            found = object;
        }

        if (found) {
            if (hasHook && !interpreter->callFunction(hookName, ObjectList{found}))
                qCWarning(waitTrace).noquote() << hookName + QStringLiteral(":") << interpreter->errorMessage();
            Inspector::self()->clearLastError();
            return found;
        }
        if (failed) {
            // The run ends (or, embedded, has been told); asking again would only repeat it.
            Inspector::self()->setLastError(QStringLiteral("AUT stopped responding"));
            return nullptr;
        }
        // A lost connection ends the wait as not found, without the not-responding error that
        // failed stands for.
        if (lost || autConnectionLost(appid)) {
            Inspector::self()->setLastError(lostConnectionText());
            return nullptr;
        }

        // Serving the socket and events lets messages from AUTs, such as class announcements or a
        // closing connection, be handled between attempts.
        readDataFromSocket();
        QCoreApplication::processEvents();

        if (!hintTried && scriptContext.isValid() && m_scriptedObjectMap && ObjectName::isMultiPropertyName(name)) {
            // The source and the line do not change while this wait runs.
            hintTried = true;
            hint = symbolicNameHintFromScript(name, QStringLiteral("waitForObject"));
        }
        // Applied on each pass because lastError is cleared at the top of the loop.
        if (!hint.isEmpty())
            correctLookupErrorMsg(name, QStringLiteral("waitForObject"), hint);

        // With timeoutMs 20000 the first pass after more than 20000 ms ends the wait; with 0 any
        // elapsed time ends it.
        if (timeoutMs >= 0 && clock.nowMs() - startedAt > timeoutMs) {
            // Reference waits have no name to show, so they fail at once even under the debugger.
            if (!debugging || name.isEmpty())
                return nullptr;
            // Saved because the item check calls the AUT again and may overwrite it.
            const QString savedError = Inspector::self()->lastError();
            const QString shownName = hint.isEmpty() ? name : hint;
            const bool retry = isItem ? handleObjectNotFoundWithObjectCheck(name, shownName, object)
                                      : handleObjectNotFound(shownName, savedError);
            if (!retry) {
                Inspector::self()->setLastError(savedError);
                return nullptr;
            }
            // A retry without a hint falls through to the sleep with startedAt unchanged, so after
            // one more attempt the user is asked again.
            if (!hint.isEmpty()) {
                // The user may have corrected the name in the scripted object map meanwhile.
                m_scriptedObjectMap.reset();
                m_scriptedObjectMapTried = false;
                ScriptedObjectMap *map = scriptedObjectMap();
                QString realName = map ? map->getScriptedRealName(hint) : QString();
                if (realName.isEmpty())
                    realName = name;
                // A timeout of 0 makes the new wait end, or ask again, as soon as any time has
                // passed.
                return waitForObjectGeneric(isItem, realName, object, checkReady, itemText, row, column, 0, waitReady);
            }
        }
        // objectWaitPollInterval chooses the interval from the time already waited.
        clock.sleep(objectWaitPollInterval(clock.nowMs() - startedAt));
    }
}

int Runner::objectApplicationId(const SharedPtr<Object> &object) const
{
    // -1 from the resolver, a missing resolver or a null object all fall back to the current AUT.
    const int appid = object && m_referenceResolver ? m_referenceResolver->applicationIdOf(*object) : -1;
    return appid >= 0 ? appid : m_currentAppContext->appid;
}

SharedPtr<Object> Runner::objectFromReply(const QVariant &reply, int appid)
{
    // An invalid or null reply yields no object and leaves lastError as it is.
    if (!reply.isValid() || reply.isNull())
        return nullptr;
    if (!m_referenceResolver) {
        const QString text =
            QStringLiteral("Objects named in AUT replies cannot be used yet: the remote object model is not installed");
        // The warning is printed once per process, but lastError is set on every such reply.
        static bool warned = false;
        if (!warned)
            qCWarning(waitTrace).noquote() << text;
        warned = true;
        Inspector::self()->setLastError(text);
        return nullptr;
    }
    return m_referenceResolver->objectFromReply(reply, appid);
}

bool Runner::autConnectionLost(int appid) const
{
    // An AUT whose context is gone has exited, even while the runner keeps its connection
    // to answer it.
    const RunnerSocketInterface *connection = findApplicationContext(appid)->socket;
    // A context without a socket counts as lost, as does a closed one.
    return !connection || !connection->isOpen();
}

SharedPtr<Object> Runner::callForObject(int appid, const QString &function, const ArgumentList &args, bool *lost,
                                        bool *failed)
{
    // A call on a closed connection would count as an AUT that stopped answering, which
    // ends the run; a lost connection only ends the wait.
    if (autConnectionLost(appid)) {
        *lost = true;
        return nullptr;
    }
    bool callFailed = false;
    const QVariant reply = call(appid, function, args, &callFailed);
    if (callFailed) {
        // Checked again after the failure: a connection that closed during the call is a loss, not
        // an AUT that stopped answering.
        if (autConnectionLost(appid)) {
            *lost = true;
        } else {
            *failed = true;
            // Reports AutNotResponding with the AUT's name; the failed flag then makes the wait
            // stop asking.
            error(StartError::AutNotResponding, findApplicationContext(appid)->name);
        }
        return nullptr;
    }
    return objectFromReply(reply, appid);
}

bool Runner::handleObjectNotFound(const QString &name, const QString &message)
{
    Debugger *debugger = activeDebugger();
    // Without a debugger nobody can choose to retry.
    return debugger && debugger->objectNotFound(name, message);
}

bool Runner::handleObjectNotFoundWithObjectCheck(const QString &name, const QString &shownName,
                                                 const SharedPtr<Object> &container)
{
    // Asks whether the container, or with no container the named object, is there, using the same
    // call forms as the wait.
    const int appid = container ? objectApplicationId(container) : m_currentAppContext->appid;
    const QString function = container ? QStringLiteral("objectReady2") : QStringLiteral("objectReady");
    const QVariant target = container ? QVariant(container->id()) : QVariant(name);
    bool lost = false;
    bool failed = false;
    const SharedPtr<Object> found = callForObject(appid, function, {target}, &lost, &failed);
    if (lost || failed)
        return false;
    // The container is there, so the item is really missing: the wait fails without a pause.
    if (found)
        return false;
    const QString message = Inspector::self()->lastError();
    Inspector::self()->setLastError(message);
    return handleObjectNotFound(shownName, message);
}

QString Runner::symbolicNameHintFromScript(const QString &realName, const QString &functionName)
{
    const LineInfo position = ScriptContext::current().lineInfo();
    // No hint without a scripted object map or a known script file.
    if (!m_scriptedObjectMap || position.fileName().isEmpty())
        return QString();
    QFile file(position.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(waitTrace).noquote()
            << QStringLiteral("File '%1' can not be read: %2").arg(position.fileName(), file.errorString());
        return QString();
    }
    // The whole script is read again as UTF-8 on each call; the hint comes from the text at the
    // current line.
    const QString script = QString::fromUtf8(file.readAll());
    return symbolicNameHint(script, position.fileName(), position.lineNumber(), functionName, realName,
                            *m_scriptedObjectMap);
}

void Runner::correctLookupErrorMsg(const QString &realName, const QString &functionName, QString &symbolicName)
{
    if (!ObjectName::isMultiPropertyName(realName) || !scriptedObjectMap() || !ScriptContext::current().isValid())
        return;
    // A hint is computed only when the caller has none, and is written back through the reference
    // so the caller keeps it.
    if (symbolicName.isEmpty())
        symbolicName = symbolicNameHintFromScript(realName, functionName);
    if (symbolicName.isEmpty())
        return;
    const QString error = Inspector::self()->lastError();
    // An empty lastError is left untouched; only an existing message is rewritten with the
    // symbolic names.
    if (error.isEmpty())
        return;
    Inspector::self()->setLastError(
        rewriteLookupError(error, realName, symbolicName, m_scriptedObjectMap->getScriptedSymbolicNames()));
}

QString Runner::highlightObject(const SharedPtr<Object> &object, int option)
{
    if (!object) {
        Inspector::self()->setLastError(QStringLiteral("Cannot highlight: no object given"));
        return QString();
    }
    return call(m_currentAppContext->appid, QStringLiteral("highlightObject"),
                {static_cast<uint>(object->id()), option})
        .toString();
}

void Runner::clearHighlight()
{
    send(m_currentAppContext->appid, QStringLiteral("clearHighlight"), {});
}

SharedPtr<Object> Runner::objectGlobalBounds(const SharedPtr<Object> &object)
{
    if (!object) {
        Inspector::self()->setLastError(QStringLiteral("Cannot read the global bounds: no object given"));
        return nullptr;
    }
    const int appid = objectApplicationId(object);
    // objectFromReply turns the reply into an object, in the AUT the object came from.
    return objectFromReply(call(appid, QStringLiteral("objectGlobalBounds"), {object->id()}), appid);
}

bool Runner::isFrozen(const SharedPtr<ApplicationContext> &context, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    // Reset before the null check, so a null context also leaves m_answered false.
    m_answered = false;
    if (!context)
        return true;
    send(context->appid, QStringLiteral("requestAnswer"), {});
    // Only an answer makes the result false; running out of time gives true.
    const qint64 limitMs = static_cast<qint64>(seconds) * 1000;
    // Wakes the wait up at the limit when nothing else arrives.
    QTimer limit;
    limit.setSingleShot(true);
    qint64 elapsed = timer.elapsed();
    // An AUT that exits or crashes meanwhile will never answer: it is frozen for the script.
    while (!m_answered && elapsed < limitMs && isRunning(context)) {
        // Armed with the remaining time on each pass: with seconds 5 and 1200 ms elapsed it fires
        // after 3800 ms, so waiting for events cannot outlast the limit.
        limit.start(static_cast<int>(qMin<qint64>(limitMs - elapsed, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        readDataFromSocket();
        elapsed = timer.elapsed();
    }
    return !m_answered;
}

void Runner::setImageLookupFixTarget(int target)
{
    m_imageLookupFixTarget = target;
}

int Runner::imageLookupFixTarget()
{
    return m_imageLookupFixTarget;
}

} // namespace Pravik
