/*
 * Wraps the script API calls that act on an application so that each becomes a recorded test step.
 * A step holds its time, script position, action, target name, duration, outcome and, for input, a
 * trace picture. kindOf chooses whether and how a call is recorded, and run names the target
 * before calling the handler, then adds the step to the runner's test run. Targets are named first
 * by the name a Find call found the object by, kept in m_names under the object's class and id.
 * Failing that, the application is asked once, and real names are mapped to symbolic ones through
 * the scripted object map or the runner's objects.
 */
#include "interpreter/steprecorder.h"

#include "interpreter/interpreter.h"
#include "interpreter/runnerartifacts.h"
#include "interpreter/runnerobjects.h"
#include "interpreter/runnertestrun.h"
#include "interpreter/scriptapi.h"
#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/inspector.h"
#include "objectmodel/membercalls.h"

#include <QElapsedTimer>

#include <utility>

namespace Pravik {

namespace {

// Objects are keyed by class pointer and id together, so the same id under two classes gives two
// separate entries.
QPair<quintptr, qint32> keyOf(const Object &object)
{
    return qMakePair(reinterpret_cast<quintptr>(object.objectClass()), object.id());
}

} // namespace

StepRecorder::StepRecorder(Interpreter *interpreter)
    : m_interpreter(interpreter)
{
}

// Any API name not in the table gives StepKind::None.
StepKind StepRecorder::kindOf(const QString &apiName)
{
    static const QHash<QString, StepKind> kinds = {
        {QStringLiteral("startApplication"), StepKind::Application},
        {QStringLiteral("attachToApplication"), StepKind::Application},
        {QStringLiteral("startLauncher"), StepKind::Application},
        {QStringLiteral("waitForApplicationLaunch"), StepKind::Application},
        {QStringLiteral("_ctx.detach"), StepKind::Application},
        {QStringLiteral("waitForObject"), StepKind::Find},
        {QStringLiteral("waitForObjectExists"), StepKind::Find},
        {QStringLiteral("waitForObjectItem"), StepKind::Find},
        {QStringLiteral("findObject"), StepKind::Find},
        {QStringLiteral("_global.invoke"), StepKind::Input},
        {QStringLiteral("snooze"), StepKind::Snooze},
    };
    return kinds.value(apiName, StepKind::None);
}

QJSValue StepRecorder::run(StepKind kind, ApiCall &call, const Handler &handler)
{
    TestStep step;
    step.time = QDateTime::currentDateTimeUtc();
    step.location = m_interpreter->lastPosition();
    // For input, the action is the first argument as text rather than the API function's name,
    // which is the same for every input call.
    step.action = kind == StepKind::Input ? call.at(0).toString() : call.function();
    // Named before the call: a closed window's object is gone after it.
    step.target = targetOf(kind, call);
    // A failure is detected by the interpreter's raised-error count changing during the handler,
    // not by the result value.
    const quint64 errorsBefore = m_interpreter->raisedErrorCount();
    QElapsedTimer timer;
    timer.start();
    QJSValue result = handler(call);
    step.durationMs = static_cast<int>(timer.elapsed());
    if (m_interpreter->raisedErrorCount() != errorsBefore) {
        step.outcome = StepOutcome::Failed;
        step.error = m_interpreter->lastRaisedError();
    } else if (kind == StepKind::Find && !step.target.isEmpty()) {
        // Only a successful find with a name is remembered, keyed by the object the result
        // proxies. Later steps on that object then reuse the script's name without a call to the
        // application.
        if (const SharedPtr<Object> found = m_interpreter->api()->proxiedObject(result))
            m_names.insert(keyOf(*found), step.target);
    }
    if (kind == StepKind::Input) {
        if (RunnerArtifacts *artifacts = m_interpreter->runner().artifacts)
            step.picture = artifacts->tracePicture(step.action);
    }
    // Through the runner: a fatal error during the call may have ended the test case's result.
    if (RunnerTestRun *testRun = m_interpreter->runner().testRun)
        testRun->addStep(std::move(step));
    return result;
}

QString StepRecorder::targetOf(StepKind kind, ApiCall &call)
{
    switch (kind) {
    case StepKind::None:
    case StepKind::Snooze:
        return QString();
    case StepKind::Application:
        if (call.function() == QLatin1String("context.detach")) {
            const SharedPtr<ApplicationContext> context = m_interpreter->api()->contextFromScript(call.at(0));
            return context ? context->name : QString();
        }
        return call.at(0).isString() ? call.at(0).toString() : QString();
    case StepKind::Find:
        return nameOf(call.at(0));
    case StepKind::Input:
        // For input, the target is the first element of the second argument.
        return nameOf(call.at(1).property(0));
    }
    return QString();
}

QString StepRecorder::nameOf(const QJSValue &value)
{
    if (const SharedPtr<Object> object = m_interpreter->api()->proxiedObject(value))
        return nameOfObject(object);
    // A string starting with ':' is taken as already symbolic. Other strings are first looked up
    // as scripted names in the scripted object map, and then passed through preferredName.
    if (value.isString()) {
        const QString name = value.toString();
        if (name.startsWith(QLatin1Char(':')))
            return name;
        if (const ScriptedObjectMap *names = m_interpreter->scriptedObjectMap()) {
            const QString realName = names->getScriptedRealName(name);
            if (!realName.isEmpty())
                return preferredName(realName);
        }
        return preferredName(name);
    }
    QString realName;
    if (value.isObject() && m_interpreter->api()->scriptObjectName(value, &realName))
        return preferredName(realName);
    return QString();
}

QString StepRecorder::nameOfObject(const SharedPtr<Object> &object)
{
    // Objects with a negative id get no name and no cache entry.
    if (object->id() < 0)
        return QString();
    const auto key = keyOf(*object);
    auto known = m_names.constFind(key);
    if (known != m_names.constEnd())
        return known.value();
    // An object the script did not find by name (a child, a property's value) is asked for
    // its name once.
    MemberCalls *model = m_interpreter->objectModel().memberCalls();
    const QString realName =
        model ? model->callFunction(QStringLiteral("spyRealName"), {object->id()}).toString() : QString();
    // The lookup's error is cleared so that a failed spyRealName call leaves no error behind in
    // the object model.
    m_interpreter->objectModel().clearLastError();
    const QString name = realName.isEmpty() ? QString() : preferredName(realName);
    // The name is stored even when it is empty, so an object without a name is not asked again.
    m_names.insert(key, name);
    return name;
}

QString StepRecorder::preferredName(const QString &realName) const
{
    // The scripted map takes precedence over the runner's objects; when neither has a name, the
    // real name is returned unchanged.
    if (const ScriptedObjectMap *names = m_interpreter->scriptedObjectMap()) {
        const QString scripted = names->getSymbolicName(realName);
        if (!scripted.isEmpty())
            return ScriptedObjectMap::objectMapSymbolicName(scripted);
    }
    if (RunnerObjects *objects = m_interpreter->runner().objects) {
        const QString symbolic = objects->symbolicNameOf(realName);
        if (!symbolic.isEmpty())
            return symbolic;
    }
    return realName;
}

} // namespace Pravik
