// Waiting for objects in an AUT: the poll loop, the readiness calls and the debugger's pause.

#include "runner/objectwaits.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptcontext.h"
#include "interpreter/scriptedobjectmap.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectname.h"
#include "runner/autconnections.h"
#include "runner/objectlookup.h"
#include "runner/objectmaps.h"
#include "runner/waitclock.h"
#include "testlib/testsettingstype.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(waitTrace, "pravik.runner.wait", QtWarningMsg)

class EventServingClock : public WaitClock
{
public:
    EventServingClock() { m_timer.start(); }
    qint64 nowMs() override { return m_timer.elapsed(); }
    void sleep(int ms) override { sleepServingEvents(ms); }

private:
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
    return debugger && debugger->isActive() ? debugger : nullptr;
}

} // namespace

SharedPtr<Object> ObjectWaits::wait(bool isItem, const QString &name, const SharedPtr<Object> &object, bool checkReady,
                                    const QString &itemText, int row, int column, int timeoutMs, bool waitReady)
{
    EventServingClock ownClock;
    WaitClock &clock = m_clock ? *m_clock : ownClock;
    const qint64 startedAt = clock.nowMs();

    const bool byReference = static_cast<bool>(object);
    const int appid = m_lookup.objectApplicationId(object);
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
    if (byReference)
        function += QLatin1Char('2');

    Interpreter *interpreter = ScriptTestCase::ip;
    const QString hookName =
        isItem ? QStringLiteral("waitUntilObjectItemReady") : QStringLiteral("waitUntilObjectReady");
    const bool hasHook = waitReady && interpreter && interpreter->hasFunction(hookName);

    // Loaded before the first poll, so that names it defines are known to the lookups.
    m_maps.scriptedObjectMap();
    const ScriptContext scriptContext = ScriptContext::current();
    QString hint;
    bool hintTried = false;

    for (;;) {
        const bool debugging = TestSettingsType::s_objectNotFoundDebugging && activeDebugger();
        m_objectModel.clearLastError();

        SharedPtr<Object> found;
        bool lost = false;
        bool failed = false;
        if (waitReady && (isItem || checkReady)) {
            found = callForObject(appid, function, args, &lost, &failed);
        } else if (!name.isEmpty()) {
            found = m_objectModel.findObjectPlainly(name);
        } else if (byReference && object->checkUsable(QStringLiteral("wait for the object"))) {
            // An object already held exists as long as it is usable.
            found = object;
        }

        if (found) {
            if (hasHook && !interpreter->callFunction(hookName, ObjectList{found}))
                qCWarning(waitTrace).noquote() << hookName + QStringLiteral(":") << interpreter->errorMessage();
            m_objectModel.clearLastError();
            return found;
        }
        if (failed) {
            // The run ends (or, embedded, has been told); asking again would only repeat it.
            m_objectModel.setLastError(ErrorCode::AutNotResponding, QStringLiteral("AUT stopped responding"));
            return nullptr;
        }
        if (lost || m_connections.connectionLost(appid)) {
            m_objectModel.setLastError(ErrorCode::ConnectionLost, lostConnectionText());
            return nullptr;
        }

        m_connections.dispatchAll();
        QCoreApplication::processEvents();

        const bool timedOut = timeoutMs >= 0 && clock.nowMs() - startedAt > timeoutMs;
        if (timedOut && !byReference)
            nameClosestObjects(appid, name);
        if (!hintTried && scriptContext.isValid() && m_maps.hasScriptedObjectMap()
            && ObjectName::isMultiPropertyName(name)) {
            // The source and the line do not change while this wait runs.
            hintTried = true;
            hint = m_lookup.symbolicNameHintFromScript(name, QStringLiteral("waitForObject"));
        }
        if (!hint.isEmpty())
            m_lookup.correctLookupErrorMsg(name, QStringLiteral("waitForObject"), hint);

        if (timedOut) {
            if (!debugging || name.isEmpty())
                return nullptr;
            const FunctionCallResult<void> savedError = m_objectModel.lastFailure();
            const QString shownName = hint.isEmpty() ? name : hint;
            const bool retry = isItem ? handleObjectNotFoundWithObjectCheck(name, shownName, object)
                                      : handleObjectNotFound(shownName, savedError.errorText());
            if (!retry) {
                m_objectModel.setLastError(savedError);
                return nullptr;
            }
            if (!hint.isEmpty()) {
                // The user may have corrected the name in the scripted object map meanwhile.
                m_maps.forgetScriptedObjectMap();
                ScriptedObjectMap *map = m_maps.scriptedObjectMap();
                QString realName = map ? map->getScriptedRealName(hint) : QString();
                if (realName.isEmpty())
                    realName = name;
                return wait(isItem, realName, object, checkReady, itemText, row, column, 0, waitReady);
            }
        }
        clock.sleep(objectWaitPollInterval(clock.nowMs() - startedAt));
    }
}

bool ObjectWaits::exists(const QString &name)
{
    // Names the scripted object map defines must be known to the lookup.
    m_maps.scriptedObjectMap();
    const bool found = static_cast<bool>(m_objectModel.findObjectPlainly(name));
    m_objectModel.clearLastError();
    return found;
}

SharedPtr<Object> ObjectWaits::callForObject(int appid, const QString &function, const ArgumentList &args, bool *lost,
                                             bool *failed)
{
    // A call on a closed connection would count as an AUT that stopped answering, which
    // ends the run; a lost connection only ends the wait.
    if (m_connections.connectionLost(appid)) {
        *lost = true;
        return nullptr;
    }
    bool callFailed = false;
    const QVariant reply = m_connections.call(appid, function, args, &callFailed);
    if (callFailed) {
        if (m_connections.connectionLost(appid)) {
            *lost = true;
        } else {
            *failed = true;
            m_connections.reportNotResponding(appid);
        }
        return nullptr;
    }
    return m_lookup.objectFromReply(reply, appid);
}

void ObjectWaits::nameClosestObjects(int appid, const QString &name)
{
    const FunctionCallResult<void> plain = m_objectModel.lastFailure();
    // Only the polls' bare "not found", for a real or a symbolic name ("not found (as {...})"):
    // a lookup that says more (not ready, an item missing from its container, the closest
    // objects already) has nothing to add.
    const QString &text = plain.errorText();
    if ((text != QLatin1String("not found") && !text.startsWith(QLatin1String("not found (as ")))
        || m_connections.connectionLost(appid))
        return;
    bool failed = false;
    const QString reason = m_connections.call(appid, QStringLiteral("objectNotFoundReason"), {name}, &failed).toString();
    // An object that showed up since the last poll, or an AUT that did not answer, leaves the
    // polls' reason; the next request finds out about the AUT.
    m_objectModel.setLastError(failed || reason.isEmpty() ? plain
                                                          : FunctionCallResult<void>::failure(plain.errorCode(), reason));
}

bool ObjectWaits::handleObjectNotFound(const QString &name, const QString &message)
{
    Debugger *debugger = activeDebugger();
    // Without a debugger nobody can choose to retry.
    return debugger && debugger->objectNotFound(name, message);
}

bool ObjectWaits::handleObjectNotFoundWithObjectCheck(const QString &name, const QString &shownName,
                                                      const SharedPtr<Object> &container)
{
    const int appid = m_lookup.objectApplicationId(container);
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
    if (!container)
        nameClosestObjects(appid, name);
    const FunctionCallResult<void> error = m_objectModel.lastFailure();
    m_objectModel.setLastError(error);
    return handleObjectNotFound(shownName, error.errorText());
}

} // namespace Pravik
