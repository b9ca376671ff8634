#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/interpreterexport.h"
#include "interpreter/scripterrorkind.h"
#include "interpreter/steprecorder.h"
#include "objectmodel/object.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>

class QJSEngine;

namespace Pravik {

class Inspector;
class Interpreter;
class RunnerApplications;
class RunnerArtifacts;
class RunnerObjects;
class RunnerRemoteHost;
class RunnerTestRun;

// One call from a script into the API: the function's name as scripts write it and the
// arguments. The typed readers raise a TypeError that names the function and the parameter
// when an argument has the wrong type; after that the handler returns at once.
class PRAVIK_INTERPRETER_EXPORT ApiCall
{
public:
    ApiCall(Interpreter *interpreter, const QString &function, const QJSValue &arguments);

    Interpreter *ip() const { return m_interpreter; }
    QJSEngine *engine() const;
    // The object model of the applications the script talks to.
    Inspector &objectModel() const;
    const QString &function() const { return m_function; }

    int count() const { return m_count; }
    QJSValue at(int index) const;
    // Given and not undefined.
    bool has(int index) const { return index < m_count && !at(index).isUndefined(); }

    bool string(int index, const char *parameter, QString *value);
    bool optionalString(int index, const char *parameter, QString *value, const QString &fallback = QString());
    bool number(int index, const char *parameter, double *value);
    bool optionalNumber(int index, const char *parameter, double *value, double fallback);
    bool integer(int index, const char *parameter, int *value);
    bool optionalInteger(int index, const char *parameter, int *value, int fallback);
    bool boolean(int index, const char *parameter, bool *value);
    bool optionalBoolean(int index, const char *parameter, bool *value, bool fallback);
    // A function, or the name of a global function.
    bool functionName(int index, const char *parameter, QString *value);
    bool context(int index, const char *parameter, SharedPtr<ApplicationContext> *value);
    bool optionalContext(int index, const char *parameter, SharedPtr<ApplicationContext> *value);
    bool object(int index, const char *parameter, SharedPtr<Object> *value);
    // At most this many arguments; more is a TypeError.
    bool atMost(int maximum);
    // The first n arguments are internal (the object a method is called on): messages
    // count the script's arguments only.
    void setHiddenArguments(int n) { m_hidden = n; }

    // Raises an error in the script and returns undefined for the handler to return.
    QJSValue typeError(const QString &message);
    QJSValue error(const QString &message);
    QJSValue rangeError(const QString &message);
    // An object or item the script named does not exist.
    QJSValue lookupError(const QString &message);
    bool failed() const { return m_failed; }

    // "argument 2 (timeout)"
    static QString describe(int index, const char *parameter);
    static QString typeName(const QJSValue &value);

private:
    bool wrongType(int index, const char *parameter, const char *expected);
    QJSValue raise(ScriptErrorKind kind, const QString &message);

    Interpreter *m_interpreter;
    QString m_function;
    QJSValue m_arguments;
    int m_count;
    int m_hidden = 0;
    bool m_failed = false;
};

using ApiFunction = std::function<QJSValue(ApiCall &)>;

// The bridge between scripts and C++: every function of the script API is one handler
// here, reached through call(). Also converts AUT objects and application contexts to
// their script form and back.
class PRAVIK_INTERPRETER_EXPORT ScriptApi : public QObject
{
    Q_OBJECT
public:
    explicit ScriptApi(Interpreter *interpreter);
    ~ScriptApi() override;

    void add(const QString &name, ApiFunction function);
    bool contains(const QString &name) const { return m_functions.contains(name); }
    QStringList functionNames() const;

    // Drops the script values kept here; the engine is about to go.
    void releaseScriptValues() { m_proxies.clear(); }

    Q_INVOKABLE QJSValue call(const QString &name, const QJSValue &arguments);

    // Null objects become null, values of primitives become script values, anything else a proxy.
    QJSValue toScript(const SharedPtr<Object> &object);
    // The AUT object behind a proxy; null for anything else.
    SharedPtr<Object> proxiedObject(const QJSValue &value) const;
    bool isProxy(const QJSValue &value) const { return proxiedObject(value) != nullptr; }
    // A script value as an argument of an AUT call: null stays null, numbers, strings,
    // booleans and string arrays become primitives of the AUT, proxies their objects.
    bool toObject(ApiCall &call, int index, const char *parameter, const QJSValue &value, SharedPtr<Object> *object);

    QJSValue contextToScript(const SharedPtr<ApplicationContext> &context);
    SharedPtr<ApplicationContext> contextFromScript(const QJSValue &value) const;

    // The real name a script value names: a string as it is, a JavaScript object as a
    // multi-property name. False, with a TypeError raised, for anything else.
    bool objectName(ApiCall &call, int index, const char *parameter, QString *name);
    // The real name a JavaScript object like {type: "QPushButton"} stands for; false, raising
    // nothing, when the value is no such name.
    bool scriptObjectName(const QJSValue &value, QString *name);

private:
    struct Function
    {
        ApiFunction handler;
        StepKind step = StepKind::None;
    };

    Interpreter *m_interpreter;
    QHash<QString, Function> m_functions;
    StepRecorder m_steps;
    QHash<QString, QJSValue> m_proxies;

public:
    // Sections the script opened and has not closed yet.
    int openSections = 0;
};

// The handler groups, each in its own file, each given the runner's facets it uses.
void registerApplicationFunctions(ScriptApi &api, RunnerApplications *applications, RunnerTestRun *testRun);
void registerObjectFunctions(ScriptApi &api, RunnerObjects *objects);
void registerObjectMapFunctions(ScriptApi &api, RunnerObjects *objects);
// Without artifacts, failed checks get no screenshot.
void registerTestFunctions(ScriptApi &api, RunnerArtifacts *artifacts);
void registerRemoteFunctions(ScriptApi &api, RunnerRemoteHost *remoteHost);
void registerTestDataFunctions(ScriptApi &api);
void registerFileFunctions(ScriptApi &api);

} // namespace Pravik
