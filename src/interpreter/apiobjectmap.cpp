// Script functions for the names of objects: the real name the application gives an object
// and its name in the suite's object map.

#include "interpreter/interpreter.h"
#include "interpreter/runnerobjects.h"
#include "interpreter/scriptapi.h"
#include "objectmodel/inspector.h"
#include "objectmodel/membercalls.h"
#include "objectmodel/object.h"

namespace Pravik {

namespace {

// The real name the application gives the object; empty with a script error raised.
QString realNameOf(ApiCall &call, const SharedPtr<Object> &object)
{
    MemberCalls *model = call.objectModel().memberCalls();
    const QString name = model ? model->callFunction(QStringLiteral("spyRealName"), {object->id()}).toString() : QString();
    if (name.isEmpty()) {
        QString reason = call.objectModel().lastError();
        call.error(QStringLiteral("The application could not name the object%1")
                       .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    return name;
}

// The real name an argument stands for: an object's, or a name given as text.
QString realNameArgument(ApiCall &call)
{
    if (call.at(0).isString())
        return call.at(0).toString();
    SharedPtr<Object> object;
    if (!call.object(0, "object or real name", &object))
        return QString();
    return realNameOf(call, object);
}

} // namespace

void registerObjectMapFunctions(ScriptApi &api, RunnerObjects *objects)
{
    api.add(QStringLiteral("objectMap.realName"), [](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        if (!call.atMost(1) || !call.object(0, "object", &object))
            return QJSValue();
        const QString name = realNameOf(call, object);
        return call.failed() ? QJSValue() : QJSValue(name);
    });
    api.add(QStringLiteral("objectMap.symbolicName"), [objects](ApiCall &call) -> QJSValue {
        if (!call.atMost(1))
            return QJSValue();
        const QString realName = realNameArgument(call);
        if (call.failed())
            return QJSValue();
        return objects->symbolicNameOf(realName);
    });
    api.add(QStringLiteral("objectMap.add"), [objects](ApiCall &call) -> QJSValue {
        SharedPtr<Object> object;
        if (!call.atMost(1) || !call.object(0, "object", &object))
            return QJSValue();
        const QString realName = realNameOf(call, object);
        if (call.failed())
            return QJSValue();
        QString error;
        const QString symbolic = objects->addToObjectMap(realName, &error);
        return symbolic.isEmpty() ? call.error(QStringLiteral("objectMap.add: ") + error) : QJSValue(symbolic);
    });
}

} // namespace Pravik
