#pragma once

#include "objectmodel/object.h"
#include "shared/sharedptr.h"

#include <QHash>
#include <QJSValue>
#include <QPair>
#include <QString>

#include <functional>

namespace Pravik {

class ApiCall;
class Interpreter;

// What kind of step a function of the script API makes, if any: how its target is named.
enum class StepKind : quint8 {
    None,        // reads, checks, logging: not a step
    Application, // start, attach, waiting for a launch, detaching: the command or name given
    Find,        // waits and finds: the object name given
    Input,       // the applications' global functions (mouse, keyboard, closing a window)
    Snooze,
};

// Records the calls of the script API that act on or wait for an application as steps of
// the test case: what was called on which object, when, for how long, how it ended and,
// with a trace, a picture of the application after an input action. Objects are named by
// the name the script found them by, remembered here, so that naming them costs no call to
// the application.
class StepRecorder
{
public:
    using Handler = std::function<QJSValue(ApiCall &)>;

    explicit StepRecorder(Interpreter *interpreter);

    // The kind of step the API function of that internal name makes.
    static StepKind kindOf(const QString &apiName);

    // Runs handler for call and records the step.
    QJSValue run(StepKind kind, ApiCall &call, const Handler &handler);

private:
    QString targetOf(StepKind kind, ApiCall &call);
    QString nameOf(const QJSValue &value);
    QString nameOfObject(const SharedPtr<Object> &object);
    // The symbolic name of a real name when a map has one, else the real name.
    QString preferredName(const QString &realName) const;

    Interpreter *m_interpreter;
    // The names objects were found by or were asked for, by their class and id.
    QHash<QPair<quintptr, qint32>, QString> m_names;
};

} // namespace Pravik
