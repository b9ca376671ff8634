// The script's "test" object: verifications, logging and sections, written into the test
// result at the script's own file and line.

#include "interpreter/interpreter.h"
#include "interpreter/runnerartifacts.h"
#include "interpreter/scriptapi.h"
#include "interpreter/testinteraction.h"
#include "objectmodel/inspector.h"
#include "objectmodel/membercalls.h"
#include "testlib/testresult.h"

#include <QFileInfo>
#include <QJSEngine>

namespace Pravik {

namespace {

// A failing entry also gets a screenshot of the application, where the runner takes one.
void addResult(ApiCall &call, RunnerArtifacts *artifacts, ResultType type, const QString &message,
               const QString &detail)
{
    // Without a test result, entries are dropped silently, along with any screenshot.
    TestResult *result = call.ip()->testResult();
    if (!result)
        return;
    // The call stack is captured once, so the entry and the screenshot refer to the same frame
    // list.
    const std::vector<LineInfo> callStack = call.ip()->currentCallStack();
    result->addResult(QDateTime::currentDateTime(), type, message, detail, callStack, QString(), -1);
    // Only Fail, Error and Fatal take a screenshot, so ExpectedFail, Warning and the others do
    // not. An empty stack passes a default LineInfo instead of a first frame.
    if (type == ResultType::Fail || type == ResultType::Error || type == ResultType::Fatal) {
        if (artifacts)
            artifacts->attachFailureScreenshot(callStack.empty() ? LineInfo() : callStack.front());
    }
}

// A value as people read it in a report: strings quoted, objects as JSON.
QString describe(ApiCall &call, const QJSValue &value)
{
    // For example, abc is shown as 'abc', which sets strings apart from numbers in reports.
    if (value.isString())
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    // Proxies for application objects use their own toString instead of JSON.
    if (call.ip()->api()->isProxy(value))
        return value.toString();
    // Functions, dates and regular expressions fall back to toString. If stringify does not yield
    // a string, for example because it throws on a cyclic object, toString is used as well.
    if (value.isObject() && !value.isCallable() && !value.isDate() && !value.isRegExp()) {
        const QJSValue json = call.engine()->globalObject().property(QStringLiteral("JSON"));
        const QJSValue text = json.property(QStringLiteral("stringify")).callWithInstance(json, {value});
        if (text.isString())
            return text.toString();
    }
    return value.toString();
}

// Equality used by compare. It is checked in this order: proxied objects, numbers, dates, arrays
// and plain objects by their report text, and finally strict equality.
bool sameValue(ApiCall &call, const QJSValue &a, const QJSValue &b)
{
    ScriptApi *api = call.ip()->api();
    const SharedPtr<Object> objectA = api->proxiedObject(a);
    const SharedPtr<Object> objectB = api->proxiedObject(b);
    // If only one side is a proxied object the values are unequal. Two proxies are compared by the
    // model's MemberCalls when there is one; otherwise they match by identical pointer, or by the
    // same non-negative id and the same class.
    if (objectA || objectB) {
        if (!objectA || !objectB)
            return false;
        // The model that owns the objects knows when two handles name one object.
        if (MemberCalls *calls = call.ip()->objectModel().memberCalls())
            return calls->compareObjects(objectA, objectB);
        return objectA == objectB
            || (objectA->id() >= 0 && objectA->id() == objectB->id() && objectA->objectClass() == objectB->objectClass());
    }
    // Numeric comparison, so NaN never equals NaN.
    if (a.isNumber() && b.isNumber())
        return a.toNumber() == b.toNumber();
    if (a.isDate() && b.isDate())
        return a.toDateTime() == b.toDateTime();
    // Objects are compared by their JSON text, so key order matters: {a:1,b:2} and {b:2,a:1}
    // differ.
    if ((a.isArray() && b.isArray()) || (a.isObject() && b.isObject() && !a.isCallable() && !b.isCallable()))
        return describe(call, a) == describe(call, b);
    // Strict equality, so "1" and 1 are unequal, and undefined and null differ.
    return a.strictlyEquals(b);
}

// Optional trailing message of a verification.
bool message(ApiCall &call, int index, QString *text)
{
    return call.optionalString(index, "message", text);
}

// In an interactive run the person at the runner may accept what failed.
bool acceptedInteractively(ApiCall &call, const QString &message, const QString &detail)
{
    // Outside interactive runs it never asks and the failure stands.
    if (!TestInteraction::isInteractive())
        return false;
    const LineInfo where = call.ip()->currentPosition();
    // The question reads like "main.js:12: Comparison failed: <detail>" followed by a line asking
    // whether it should count as passed.
    const QString question = QStringLiteral("%1:%2: %3 failed: %4\nCount it as passed?")
                                 .arg(where.fileName())
                                 .arg(where.lineNumber())
                                 .arg(message, detail);
    return TestInteraction::ask(question) == TestInteraction::Answer::Yes;
}

QString withMessage(const QString &base, const QString &message)
{
    return message.isEmpty() ? base : base + QStringLiteral(": ") + message;
}

QJSValue compare(ApiCall &call, RunnerArtifacts *artifacts, bool expectFailure)
{
    QString text;
    // The actual and expected values are required; a third argument, if present, is the message.
    if (call.count() < 2)
        return call.typeError(QStringLiteral("needs the actual and the expected value"));
    if (!call.atMost(3) || !message(call, 2, &text))
        return QJSValue();
    const QJSValue actual = call.at(0);
    const QJSValue expected = call.at(1);
    const bool equal = sameValue(call, actual, expected);
    const QString a = describe(call, actual);
    const QString e = describe(call, expected);
    QString detail;
    if (equal) {
        // describe() quotes strings already.
        detail = QStringLiteral("%1 and %2 are equal").arg(a, e);
    } else {
        // Type names appear only when they differ. compare(1, "1") gives "Actual: 1, expected:
        // '1'. 1 (<type>) and '1' (<type>) are not equal", with each type name filled in.
        const QString typeA = ApiCall::typeName(actual), typeE = ApiCall::typeName(expected);
        detail = typeA == typeE ? QStringLiteral("%1 and %2 are not equal").arg(a, e)
                                : QStringLiteral("%1 (%2) and %3 (%4) are not equal").arg(a, typeA, e, typeE);
        detail = QStringLiteral("Actual: %1, expected: %2. %3").arg(a, e, detail);
    }
    ResultType type;
    // For xcompare the outcome is reversed: equality counts as UnexpectedPass, and inequality as
    // ExpectedFail.
    if (expectFailure)
        type = equal ? ResultType::UnexpectedPass : ResultType::ExpectedFail;
    else
        type = equal ? ResultType::Pass : ResultType::Fail;
    const QString title = withMessage(QStringLiteral("Comparison"), text);
    // Only a plain Fail may be accepted. It is then written as a Pass with the note appended, and
    // true is returned.
    if (type == ResultType::Fail && acceptedInteractively(call, title, detail)) {
        addResult(call, artifacts, ResultType::Pass, title, detail + QStringLiteral(" (accepted by the tester)"));
        return true;
    }
    addResult(call, artifacts, type, title, detail);
    // Returns whether the values were equal, not whether the entry passed. A successful xcompare,
    // which records ExpectedFail, returns false.
    return equal;
}

QJSValue verify(ApiCall &call, RunnerArtifacts *artifacts, bool expectFailure)
{
    QString text;
    if (call.count() < 1)
        return call.typeError(QStringLiteral("needs the condition to verify"));
    if (!call.atMost(2) || !message(call, 1, &text))
        return QJSValue();
    // Script truthiness decides: 0, "", null and undefined fail the verification.
    const bool holds = call.at(0).toBool();
    ResultType type;
    if (expectFailure)
        type = holds ? ResultType::UnexpectedPass : ResultType::ExpectedFail;
    else
        type = holds ? ResultType::Pass : ResultType::Fail;
    const QString title = withMessage(QStringLiteral("Verification"), text);
    // The failing detail shows the value as describe() renders it, for example "False expression:
    // 0".
    const QString detail =
        holds ? QStringLiteral("True expression") : QStringLiteral("False expression: %1").arg(describe(call, call.at(0)));
    if (type == ResultType::Fail && acceptedInteractively(call, title, detail)) {
        addResult(call, artifacts, ResultType::Pass, title, detail + QStringLiteral(" (accepted by the tester)"));
        return true;
    }
    addResult(call, artifacts, type, title, detail);
    return holds;
}

// Registers a function that writes one entry of the fixed type. It takes a required message and an
// optional detail and returns undefined.
void addLogFunction(ScriptApi &api, RunnerArtifacts *artifacts, const QString &name, ResultType type)
{
    api.add(name, [artifacts, type](ApiCall &call) -> QJSValue {
        QString text, detail;
        if (!call.atMost(2) || !call.string(0, "message", &text) || !call.optionalString(1, "detail", &detail))
            return QJSValue();
        addResult(call, artifacts, type, text, detail);
        return QJSValue();
    });
}

} // namespace

void registerTestFunctions(ScriptApi &api, RunnerArtifacts *artifacts)
{
    api.add(QStringLiteral("test.compare"), [artifacts](ApiCall &call) { return compare(call, artifacts, false); });
    api.add(QStringLiteral("test.xcompare"), [artifacts](ApiCall &call) { return compare(call, artifacts, true); });
    api.add(QStringLiteral("test.verify"), [artifacts](ApiCall &call) { return verify(call, artifacts, false); });
    api.add(QStringLiteral("test.xverify"), [artifacts](ApiCall &call) { return verify(call, artifacts, true); });
    addLogFunction(api, artifacts, QStringLiteral("test.pass"), ResultType::Pass);
    addLogFunction(api, artifacts, QStringLiteral("test.fail"), ResultType::Fail);
    addLogFunction(api, artifacts, QStringLiteral("test.warning"), ResultType::Warning);
    addLogFunction(api, artifacts, QStringLiteral("test.log"), ResultType::Log);
    // test.fatal and test.skip end the script after writing; the prelude throws for them.
    addLogFunction(api, artifacts, QStringLiteral("_test.fatal"), ResultType::Fatal);
    addLogFunction(api, artifacts, QStringLiteral("_test.skip"), ResultType::Skipped);
    api.add(QStringLiteral("test.exception"), [artifacts](ApiCall &call) -> QJSValue {
        QString text;
        if (!call.atMost(2) || !message(call, 1, &text))
            return QJSValue();
        // The code may be a function, or a string that is compiled as a function body.
        const QJSValue code = call.at(0);
        QJSValue outcome;
        if (code.isCallable()) {
            // The function runs through the interpreter's internal "guarded" helper with an
            // undefined this value and no arguments. Its result object is read below for ok, name
            // and message.
            outcome = call.ip()->internals().property(QStringLiteral("guarded")).call({code, QJSValue(), call.engine()->newArray()});
        } else if (code.isString()) {
            // The string is wrapped as a function body and compiled with the current script file
            // as source name. A syntax error there becomes a script error instead of a test entry.
            const QJSValue wrapped = call.engine()->evaluate(QStringLiteral("(function () {\n%1\n})").arg(code.toString()),
                                                             call.ip()->currentPosition().fileName());
            if (wrapped.isError())
                return call.error(QStringLiteral("argument 1 (code) does not compile: %1").arg(wrapped.toString()));
            outcome = call.ip()->internals().property(QStringLiteral("guarded")).call({wrapped, QJSValue(), call.engine()->newArray()});
        } else {
            return call.typeError(QStringLiteral("argument 1 (code) must be a function or a string, not %1")
                                      .arg(ApiCall::typeName(code)));
        }
        // Raising is the expected outcome, so it is recorded as Pass and the exception's name and
        // message become the detail. Running to the end is recorded as Fail.
        const bool raised = !outcome.property(QStringLiteral("ok")).toBool();
        if (raised) {
            const QString name = outcome.property(QStringLiteral("name")).toString();
            const QString what = outcome.property(QStringLiteral("message")).toString();
            addResult(call, artifacts, ResultType::Pass, withMessage(QStringLiteral("Exception raised"), text),
                      name.isEmpty() ? what : name + QStringLiteral(": ") + what);
        } else {
            addResult(call, artifacts, ResultType::Fail, withMessage(QStringLiteral("No exception raised"), text),
                      QStringLiteral("The code ran to its end without throwing"));
        }
        return raised;
    });
    api.add(QStringLiteral("test.startSection"), [artifacts](ApiCall &call) -> QJSValue {
        QString title, description;
        if (!call.atMost(2) || !call.string(0, "title", &title) || !call.optionalString(1, "description", &description))
            return QJSValue();
        addResult(call, artifacts, ResultType::SectionStart, title, description);
        // The counter is raised after the SectionStart entry is written. endSection relies on it
        // to refuse closing a section that was never opened.
        ++call.ip()->api()->openSections;
        return QJSValue();
    });
    api.add(QStringLiteral("test.endSection"), [artifacts](ApiCall &call) -> QJSValue {
        if (!call.atMost(0))
            return QJSValue();
        // An unmatched endSection is a script error, and no SectionEnd entry is written.
        if (call.ip()->api()->openSections == 0)
            return call.error(QStringLiteral("no section is open"));
        --call.ip()->api()->openSections;
        addResult(call, artifacts, ResultType::SectionEnd, QString(), QString());
        return QJSValue();
    });
    api.add(QStringLiteral("test.attachFile"), [](ApiCall &call) -> QJSValue {
        QString path, description;
        if (!call.atMost(2) || !call.string(0, "path", &path) || !call.optionalString(1, "description", &description))
            return QJSValue();
        QFileInfo file(path);
        // A relative path is resolved against the test case directory, not against the process's
        // current directory.
        if (file.isRelative())
            file = QFileInfo(call.ip()->testCaseDirectory(), path);
        // Missing paths and directories are both refused.
        if (!file.isFile())
            return call.error(QStringLiteral("no file '%1'").arg(file.filePath()));
        // Without a test result nothing is attached, yet the call still succeeds.
        if (TestResult *result = call.ip()->testResult())
            result->addAttachment(description.isEmpty() ? file.fileName() : description, file.absoluteFilePath(),
                                  call.ip()->currentPosition());
        return QJSValue();
    });
}

} // namespace Pravik
