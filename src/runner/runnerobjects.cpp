// The object operations of the runner beside the waits (ObjectWaits): the waitForObject*
// entry points, objects in AUT replies, lookup error hints, highlighting, global bounds, the
// frozen-AUT probe and the image lookup setting.

#include "runner/runner.h"

#include "interpreter/scriptcontext.h"
#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectname.h"
#include "runner/objectreferenceresolver.h"
#include "runner/symbolicnamehint.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include <climits>

namespace Pravik {

namespace {

Q_LOGGING_CATEGORY(waitTrace, "pravik.runner.wait", QtWarningMsg)

} // namespace

SharedPtr<Object> Runner::waitForObject(const QString &name, bool checkReady, int timeoutMs)
{
    return waitForObjectGeneric(false, name, nullptr, checkReady, QString(), 0, 0, timeoutMs, true);
}

SharedPtr<Object> Runner::waitForObject(const SharedPtr<Object> &object, bool checkReady, int timeoutMs)
{
    return waitForObjectGeneric(false, QString(), object, checkReady, QString(), 0, 0, timeoutMs, true);
}

// Each public wait funnels into waitForObjectGeneric; the last argument, whether to wait until the
// object is ready, is false only in this exists-only form.
SharedPtr<Object> Runner::waitForObjectExists(const QString &name, bool checkReady, int timeoutMs)
{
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
    // The row and column form: a null item text is passed with the given row and column.
    return waitForObjectGeneric(true, name, container, false, QString(), row, column, timeoutMs, true);
}

SharedPtr<Object> Runner::waitForObjectGeneric(bool isItem, const QString &name, const SharedPtr<Object> &object,
                                               bool checkReady, const QString &itemText, int row, int column,
                                               int timeoutMs, bool waitReady)
{
    return m_objectWaits.wait(isItem, name, object, checkReady, itemText, row, column, timeoutMs, waitReady);
}

int Runner::objectApplicationId(const SharedPtr<Object> &object) const
{
    // For example, an object the resolver places in application 3 gives 3; no object, no resolver
    // or a negative id from the resolver falls back to the current application's id.
    const int appid = object && m_referenceResolver ? m_referenceResolver->applicationIdOf(*object) : -1;
    return appid >= 0 ? appid : m_contexts.current()->appid;
}

SharedPtr<Object> Runner::objectFromReply(const QVariant &reply, int appid)
{
    // An invalid or null reply means no object, and no error is set for it.
    if (!reply.isValid() || reply.isNull())
        return nullptr;
    if (!m_referenceResolver) {
        const QString text =
            QStringLiteral("Objects named in AUT replies cannot be used yet: the remote object model is not installed");
        // The static flag logs the warning once per process, while every call still sets the last
        // error that the script sees.
        static bool warned = false;
        if (!warned)
            qCWarning(waitTrace).noquote() << text;
        warned = true;
        m_objectModel.setLastError(text);
        return nullptr;
    }
    return m_referenceResolver->objectFromReply(reply, appid);
}

QString Runner::symbolicNameHintFromScript(const QString &realName, const QString &functionName)
{
    // The hint comes from the script file at the line now running; without a scripted object map
    // or a known file name there is nothing to look in.
    const LineInfo position = ScriptContext::current().lineInfo();
    if (!m_scriptedObjectMap || position.fileName().isEmpty())
        return QString();
    QFile file(position.fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(waitTrace).noquote()
            << QStringLiteral("File '%1' can not be read: %2").arg(position.fileName(), file.errorString());
        return QString();
    }
    const QString script = QString::fromUtf8(file.readAll());
    return symbolicNameHint(script, position.fileName(), position.lineNumber(), functionName, realName,
                            *m_scriptedObjectMap);
}

void Runner::correctLookupErrorMsg(const QString &realName, const QString &functionName, QString &symbolicName)
{
    // Only a multi-property real name, with a scripted object map and a valid script context, gets
    // its lookup error rewritten.
    if (!ObjectName::isMultiPropertyName(realName) || !scriptedObjectMap() || !ScriptContext::current().isValid())
        return;
    if (symbolicName.isEmpty())
        symbolicName = symbolicNameHintFromScript(realName, functionName);
    if (symbolicName.isEmpty())
        return;
    // The object model's last failure is replaced with rewritten text under the same error code;
    // if the last call succeeded, nothing is rewritten.
    const FunctionCallResult<void> error = m_objectModel.lastFailure();
    if (error.succeeded())
        return;
    m_objectModel.setLastError(
        error.errorCode(),
        rewriteLookupError(error.errorText(), realName, symbolicName, m_scriptedObjectMap->getScriptedSymbolicNames()));
}

QString Runner::highlightObject(const SharedPtr<Object> &object, int option)
{
    if (!object) {
        // Without an object the last error is set and a null string is returned, with no call to
        // the AUT.
        m_objectModel.setLastError(QStringLiteral("Cannot highlight: no object given"));
        return QString();
    }
    // The object's id goes to the current application, not to the one objectApplicationId would
    // pick, and the reply is read as a string.
    return m_connections.call(m_contexts.current()->appid, QStringLiteral("highlightObject"),
                {static_cast<uint>(object->id()), option})
        .toString();
}

void Runner::clearHighlight()
{
    m_connections.send(m_contexts.current()->appid, QStringLiteral("clearHighlight"), {});
}

SharedPtr<Object> Runner::objectGlobalBounds(const SharedPtr<Object> &object)
{
    if (!object) {
        m_objectModel.setLastError(QStringLiteral("Cannot read the global bounds: no object given"));
        return nullptr;
    }
    // The bounds are asked of the application that owns the object, and the reply is turned into
    // an object for that same application.
    const int appid = objectApplicationId(object);
    return objectFromReply(m_connections.call(appid, QStringLiteral("objectGlobalBounds"), {object->id()}), appid);
}

bool Runner::isFrozen(const SharedPtr<ApplicationContext> &context, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    m_answered = false;
    // A null context counts as frozen at once, with no request sent; m_answered has been reset
    // even then.
    if (!context)
        return true;
    m_connections.send(context->appid, QStringLiteral("requestAnswer"), {});
    // For example, 5 seconds gives a 5000 ms limit; the product is taken in 64 bits so that a
    // large count cannot overflow int.
    const qint64 limitMs = static_cast<qint64>(seconds) * 1000;
    // Wakes the wait up at the limit when nothing else arrives.
    QTimer limit;
    limit.setSingleShot(true);
    qint64 elapsed = timer.elapsed();
    // An AUT that exits or crashes meanwhile will never answer: it is frozen for the script.
    while (!m_answered && elapsed < limitMs && isRunning(context)) {
        // The single-shot timer is restarted each round for the time left, capped at INT_MAX
        // because QTimer takes an int; its timeout only wakes the wait below.
        limit.start(static_cast<int>(qMin<qint64>(limitMs - elapsed, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // After each wake-up the pending socket data is read, which is where an answer would set
        // m_answered.
        readDataFromSocket();
        elapsed = timer.elapsed();
    }
    // Frozen means that no answer came before the limit or before the AUT stopped running.
    return !m_answered;
}

void Runner::setImageLookupFixTarget(int target)
{
    // Stored as given, with no range check; imageLookupFixTarget reads it back.
    m_imageLookupFixTarget = target;
}

int Runner::imageLookupFixTarget()
{
    return m_imageLookupFixTarget;
}

} // namespace Pravik
