// Python.h first: Qt's "slots" keyword would otherwise clash with a member of its structs.
#pragma push_macro("slots")
#undef slots
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <frameobject.h>
#pragma pop_macro("slots")

#include "python/pythonengine.h"
#include "python/pythonexport.h"

#include "interpreter/debugger.h"
#include "interpreter/interpreter.h"
#include "interpreter/scriptapi.h"
#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/objectregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QRegularExpression>

#include <atomic>
#include <type_traits>
#include <csignal>

#include <pthread.h>
#include <cmath>
#include <unordered_set>

namespace Pravik {

namespace {

// The engine whose script runs; Python calls back into it.
PythonEngine *s_engine = nullptr;
// Set by interrupt(), which may run on another thread, and consumed by takeInterrupt() on the
// Python thread; setUp() and the destructor reset it, so a request left over from an earlier
// engine is void.
std::atomic<bool> s_interruptRequested{false};

// The thread that started the runtime in ensureRuntime(); interrupt() sends its signal there. It
// is only recorded when this code is the one that initializes Python.
pthread_t s_pythonThread;
// Created once by ensureRuntime() from s_valueSpec; its being set marks the runtime as ready, so
// later engines skip that setup. isWrapper() compares against it exactly.
PyTypeObject *s_valueType = nullptr;
// Made by ensureRuntime() with BaseException as its base, so a script's "except Exception:" does
// not swallow it.
PyObject *s_abort = nullptr;       // test.fatal and test.skip end the script with it
// Raised by the handler that install_interrupt() sets up, once takeInterrupt() confirms a request;
// like s_abort, it derives from BaseException.
PyObject *s_interrupted = nullptr; // the runner stopped the script

// A JavaScript value of the API as Python sees it: a namespace (test), a function, an AUT
// object, an application context. owner is the object it was read from, the "this" of a call.
struct ValueObject
{
    PyObject_HEAD
    QJSValue *value;
    // Empty for values not read from another object (globals, call results); valueCall() passes it
    // to callScript() as the "this" of the call.
    QJSValue *owner;
};

// The exception a Python function called back from the API raised; re-raised as it was
// when it ends the API call, instead of the JavaScript error that carried it through.
struct CallbackError
{
    // Only type decides whether an error is kept; value and traceback may be null even then.
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *traceback = nullptr;

    bool isSet() const { return type != nullptr; }
    // Drops any exception kept earlier, so its references are not lost, then takes the current
    // Python error out of the thread state, which leaves no exception set.
    void keep()
    {
        clear();
        PyErr_Fetch(&type, &value, &traceback);
    }
    // Hands the references back to Python, which owns them from then on; the fields are nulled so
    // a later clear() does not release them a second time.
    void restore()
    {
        PyErr_Restore(type, value, traceback);
        type = value = traceback = nullptr;
    }
    void clear()
    {
        Py_CLEAR(type);
        Py_CLEAR(value);
        Py_CLEAR(traceback);
    }
};
// Written by PythonEngine::callBack() when a Python callback fails, read by callScript() once the
// API call has returned; callScript() clears it before each call, so only a failure of that call's
// own callbacks is re-raised.
CallbackError s_callbackError;

// Every wrapper alive: when the engine goes, they let go of its values, which would dangle.
std::unordered_set<ValueObject *> s_liveValues;

// Declared ahead: toPython() and toScript() recurse through containers and through the helpers
// below.
PyObject *toPython(const QJSValue &value, const QJSValue &owner = QJSValue());
bool toScript(PyObject *object, QJSValue *value);

// Returns an empty array, with the Python error cleared, when the object is not text or cannot be
// encoded, so callers get empty text instead of an exception; the bytes are copied out of the
// object's own buffer.
QByteArray utf8(PyObject *text)
{
    const char *data = PyUnicode_AsUTF8(text);
    if (!data) {
        PyErr_Clear();
        return QByteArray();
    }
    return QByteArray(data);
}

// The str() of any object as a QString; empty, with the error cleared, when str() itself raises.
QString stringOf(PyObject *object)
{
    PyObject *text = PyObject_Str(object);
    if (!text) {
        PyErr_Clear();
        return QString();
    }
    const QString result = QString::fromUtf8(utf8(text));
    Py_DECREF(text);
    return result;
}

// A new reference, or null with a Python exception set.
PyObject *pyString(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return PyUnicode_FromStringAndSize(bytes.constData(), bytes.size());
}

// Wrappers can outlive their engine (a module the script imported may hold one); the destructor
// nulls s_engine, so every slot that reads a wrapped value checks this first and raises instead.
bool engineAlive()
{
    if (s_engine)
        return true;
    PyErr_SetString(PyExc_RuntimeError, "the test case that made this value has ended");
    return false;
}

// Precondition: s_engine is set; callers check engineAlive() or s_engine first.
Interpreter *ip()
{
    return s_engine->interpreter();
}

// PyObject_New runs no C++ constructor, so both values are heap copies owned by the wrapper and
// freed in valueDealloc(); registering it in s_liveValues lets the destructor blank it. Returns a
// new reference, or null with an exception set.
PyObject *wrap(const QJSValue &value, const QJSValue &owner)
{
    auto *object = PyObject_New(ValueObject, s_valueType);
    if (!object)
        return nullptr;
    object->value = new QJSValue(value);
    object->owner = new QJSValue(owner);
    s_liveValues.insert(object);
    return reinterpret_cast<PyObject *>(object);
}

// An exact type check: only objects made by wrap() count.
bool isWrapper(PyObject *object)
{
    return Py_TYPE(object) == s_valueType;
}

// Unchecked cast: callers have either tested isWrapper() or are slots of s_valueType itself.
ValueObject *asValue(PyObject *object)
{
    return reinterpret_cast<ValueObject *>(object);
}

// An AUT object's proxy (also the callable form a property holds); its members are remote.
bool isApplicationObject(const QJSValue &value)
{
    // Proxies carry the __pravikHandle property; QObject wrappers are excluded even when they
    // expose one.
    return value.isObject() && !value.isQObject() && !value.property(QStringLiteral("__pravikHandle")).isUndefined();
}

// The API error of the call that just returned, or a JavaScript error thrown, as the
// Python exception; null, with no exception set, when neither happened.
bool raiseFromScript(const QJSValue &result)
{
    // An error recorded through raise() during the call wins over the result; otherwise only an
    // Error object raises. The name maps TypeError to TypeError, RangeError to ValueError and any
    // other to RuntimeError: a JavaScript RangeError with message "index out of range" becomes
    // ValueError("index out of range").
    if (s_engine->raisePendingError())
        return true;
    if (!result.isError())
        return false;
    const QString name = result.property(QStringLiteral("name")).toString();
    PyObject *type = name == QLatin1String("TypeError")    ? PyExc_TypeError
                     : name == QLatin1String("RangeError") ? PyExc_ValueError
                                                           : PyExc_RuntimeError;
    PyErr_SetString(type, result.property(QStringLiteral("message")).toString().toUtf8().constData());
    return true;
}

// The runner hears a request to pause only while the script is in a call of the API (its
// events are handled then); the script pauses at its next line, not at its next call of the
// API, which a long computation in Python might never make.
int pauseAtNextLine(PyObject *, PyFrameObject *, int what, PyObject *)
{
    // Only line events matter; call, return and exception events pass through. The trace function
    // removes itself before anything else, so it fires at most once per request.
    if (what != PyTrace_LINE)
        return 0;
    PyEval_SetTrace(nullptr, nullptr);
    // s_engine may already be null when the engine has gone while the trace was still set.
    Debugger *debugger = s_engine ? ip()->debugger() : nullptr;
    // The script goes on unless a pause request is taken and the debugger's decision is Abort.
    if (!debugger || !debugger->takePauseRequest()
        || debugger->pause(QStringLiteral("on request")) != Debugger::Decision::Abort)
        return 0;
    ip()->interrupt(QStringLiteral("aborted in the debugger"));
    // The interrupt's handler raises now, before the line runs.
    return PyErr_CheckSignals();
}

// Only peeks at the request; pauseAtNextLine() takes it, so a request is consumed once, at the
// line where the pause happens.
void pauseAtNextLineIfRequested()
{
    Debugger *debugger = ip()->debugger();
    // A trace function of the script's own (coverage, pdb) stays: the pause then comes at the
    // next call of the API.
    if (debugger && debugger->pauseRequested() && !PyThreadState_Get()->c_tracefunc)
        PyEval_SetTrace(pauseAtNextLine, nullptr);
}

// Calls a JavaScript function of the API with Python arguments.
PyObject *callScript(const QJSValue &function, const QJSValue &self, PyObject *arguments)
{
    // Arguments become a JavaScript array; a conversion failure returns null with the exception
    // toScript() set. The call goes through the interpreter's "guarded" helper, whose outcome
    // object holds ok and value on success, or abort, or name and message.
    QJSEngine *engine = ip()->engine();
    const Py_ssize_t count = PyTuple_GET_SIZE(arguments);
    QJSValue list = engine->newArray(static_cast<uint>(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        QJSValue argument;
        if (!toScript(PyTuple_GET_ITEM(arguments, i), &argument))
            return nullptr;
        list.setProperty(static_cast<quint32>(i), argument);
    }
    // Cleared first, so that only a failure of a callback made during this call is re-raised
    // below.
    s_callbackError.clear();
    const QJSValue outcome = ip()->internals().property(QStringLiteral("guarded")).call({function, self, list});
    // Checked after each API call because the runner hears a pause request only while such a call
    // runs.
    pauseAtNextLineIfRequested();
    // The order of the checks below is the precedence: a pending API error, then success, then a
    // kept callback exception, then an abort, then a plain JavaScript error.
    if (s_engine->raisePendingError()) {
        s_callbackError.clear();
        return nullptr;
    }
    if (outcome.isObject() && outcome.property(QStringLiteral("ok")).toBool()) {
        // What a callback raised was handled on the way (test.exception expects it).
        s_callbackError.clear();
        return toPython(outcome.property(QStringLiteral("value")));
    }
    // Re-raises the Python exception exactly as the callback raised it, type and traceback
    // included, not the text of the JavaScript error that carried it.
    if (s_callbackError.isSet()) {
        s_callbackError.restore();
        return nullptr;
    }
    // A non-empty abort text ends the script with s_abort; keepException() later reports it as
    // "test." followed by this text, with no traceback.
    const QString abort = outcome.property(QStringLiteral("abort")).toString();
    if (!abort.isEmpty()) {
        PyErr_SetString(s_abort, abort.toUtf8().constData());
        return nullptr;
    }
    // The same mapping as raiseFromScript(): RangeError becomes ValueError, TypeError stays
    // TypeError, anything else is a RuntimeError.
    const QString name = outcome.property(QStringLiteral("name")).toString();
    PyObject *type = name == QLatin1String("TypeError")    ? PyExc_TypeError
                     : name == QLatin1String("RangeError") ? PyExc_ValueError
                                                           : PyExc_RuntimeError;
    PyErr_SetString(type, outcome.property(QStringLiteral("message")).toString().toUtf8().constData());
    return nullptr;
}

// A function of the test script's own module: the API calls it by name (event handlers), as
// a JavaScript function of the global object.
bool isScriptFunction(PyObject *object, PyObject *globals, QString *name)
{
    // True only for a Python function whose globals are the test case module's own, defined at top
    // level (__name__ equals __qualname__, so no method or nested function), not a lambda, and
    // still bound to that name there. "def onClick(): ..." at module level yields "onClick"; a
    // method C.f has qualname "C.f" and fails.
    if (!PyFunction_Check(object) || PyFunction_GetGlobals(object) != globals)
        return false;
    PyObject *shortName = PyObject_GetAttrString(object, "__name__");
    PyObject *qualifiedName = PyObject_GetAttrString(object, "__qualname__");
    const bool topLevel = shortName && qualifiedName && PyUnicode_Compare(shortName, qualifiedName) == 0;
    if (topLevel)
        *name = QString::fromUtf8(utf8(shortName));
    Py_XDECREF(shortName);
    Py_XDECREF(qualifiedName);
    PyErr_Clear();
    // *name may already be set when this returns false (a lambda); callers use it only on true.
    return topLevel && *name != QLatin1String("<lambda>") && PyDict_GetItemString(globals, name->toUtf8().constData()) == object;
}

// Reads the length property, so it also serves array-like objects; items are converted without an
// owner, and a failed item frees the partial list and returns null.
PyObject *listToPython(const QJSValue &value)
{
    const int length = value.property(QStringLiteral("length")).toInt();
    PyObject *list = PyList_New(length);
    if (!list)
        return nullptr;
    for (int i = 0; i < length; ++i) {
        PyObject *item = toPython(value.property(static_cast<quint32>(i)));
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i, item);
    }
    return list;
}

// UnknownType becomes None, integer types a Python int, Double a float, lists a Python list,
// element by element; every other type, a string list's own strings included, goes through
// toString().
PyObject *variantToPython(const QVariant &variant)
{
    switch (variant.userType()) {
    case QMetaType::UnknownType:
        Py_RETURN_NONE;
    case QMetaType::Bool:
        return PyBool_FromLong(variant.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return PyLong_FromLongLong(variant.toLongLong());
    case QMetaType::Double:
        return PyFloat_FromDouble(variant.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList items = variant.toList();
        // A failed PyList_New skips the loop and returns null with Python's error set.
        PyObject *list = PyList_New(items.size());
        for (int i = 0; list && i < items.size(); ++i) {
            PyObject *item = variantToPython(items.at(i));
            if (!item) {
                Py_DECREF(list);
                return nullptr;
            }
            PyList_SET_ITEM(list, i, item);
        }
        return list;
    }
    default:
        return pyString(variant.toString());
    }
}

// The order of the checks matters: arrays are read before the callable and object checks, and
// plain objects are read last, only after every kind that must stay wrapped.
PyObject *toPython(const QJSValue &value, const QJSValue &owner)
{
    if (value.isUndefined() || value.isNull())
        Py_RETURN_NONE;
    if (value.isBool())
        return PyBool_FromLong(value.toBool());
    if (value.isNumber()) {
        // The bound is 2^53, above which a double no longer holds every whole number: 3.0 becomes
        // int 3, 2.5 stays a float, and 1e20 stays a float.
        const double number = value.toNumber();
        // Whole numbers are ints, as a Python script writes them.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9007199254740992.0)
            return PyLong_FromLongLong(static_cast<long long>(number));
        return PyFloat_FromDouble(number);
    }
    if (value.isString())
        return pyString(value.toString());
    if (value.isArray())
        return listToPython(value);
    // Dates become ISO 8601 text with milliseconds, not datetime objects.
    if (value.isDate())
        return pyString(value.toDateTime().toString(Qt::ISODateWithMs));
    // A C++ value the API handed over as it is (a string list).
    if (value.isVariant())
        return variantToPython(value.toVariant());
    // Functions, QObjects and AUT proxies are wrapped with their owner, so a call of a member read
    // from an object gets that object as its "this".
    if (value.isCallable() || value.isQObject() || isApplicationObject(value))
        return wrap(value, owner);
    const QJSValue global = ip()->engine()->globalObject();
    const QJSValue prototype = value.prototype();
    // A list the API made from a C++ one (a string list) is array-like, though no Array.
    if (value.property(QStringLiteral("length")).isNumber())
        return listToPython(value);
    // A plain object of the API's answers is a dict; records, contexts and connections stay
    // what they are, so that they can be handed back.
    if (!prototype.strictlyEquals(global.property(QStringLiteral("Object")).property(QStringLiteral("prototype")))
        || !value.property(QStringLiteral("__pravikFields")).isUndefined())
        return wrap(value, owner);
    // Each own enumerable property becomes a key, converted recursively; on a failure the partial
    // dict is freed and null returned. PyDict_SetItemString does not steal the item, hence the
    // decrement after it.
    PyObject *dict = PyDict_New();
    if (!dict)
        return nullptr;
    QJSValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        PyObject *item = toPython(it.value());
        if (!item || PyDict_SetItemString(dict, it.name().toUtf8().constData(), item) < 0) {
            Py_XDECREF(item);
            Py_DECREF(dict);
            return nullptr;
        }
        Py_DECREF(item);
    }
    return dict;
}

// Takes any object with pattern and flags attributes (re.Pattern); a bytes pattern is rejected
// with TypeError. The pattern text goes to QRegularExpression unchanged.
bool regexToScript(PyObject *object, QJSValue *value)
{
    PyObject *pattern = PyObject_GetAttrString(object, "pattern");
    PyObject *flags = PyObject_GetAttrString(object, "flags");
    if (!pattern || !flags || !PyUnicode_Check(pattern)) {
        Py_XDECREF(pattern);
        Py_XDECREF(flags);
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, "only regular expressions of text can be passed to the test API");
        return false;
    }
    // re.IGNORECASE
    const bool ignoreCase = (PyLong_AsLong(flags) & 2) != 0;
    const QRegularExpression expression(QString::fromUtf8(utf8(pattern)),
                                        ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                   : QRegularExpression::NoPatternOption);
    Py_DECREF(pattern);
    Py_DECREF(flags);
    *value = ip()->engine()->toScriptValue(expression);
    return true;
}

// Booleans are checked before ints because bool is a subclass of int in Python; the regular
// expression test comes before the callable one, and anything else raises TypeError.
bool toScript(PyObject *object, QJSValue *value)
{
    if (object == Py_None) {
        *value = QJSValue(QJSValue::NullValue);
    } else if (PyBool_Check(object)) {
        *value = QJSValue(object == Py_True);
    } else if (PyLong_Check(object)) {
        // Ints within the range of int stay ints; larger ones become doubles: 2**40 passes as
        // 1099511627776.0, while 2**1100 overflows even a double, PyLong_AsDouble raises
        // OverflowError and the conversion fails.
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(object, &overflow);
        if (overflow != 0 || number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min())
            *value = QJSValue(PyLong_AsDouble(object));
        else
            *value = QJSValue(static_cast<int>(number));
        if (PyErr_Occurred())
            return false;
    } else if (PyFloat_Check(object)) {
        *value = QJSValue(PyFloat_AS_DOUBLE(object));
    } else if (PyUnicode_Check(object)) {
        *value = QJSValue(QString::fromUtf8(utf8(object)));
    } else if (isWrapper(object)) {
        *value = *asValue(object)->value;
    } else if (PyList_Check(object) || PyTuple_Check(object)) {
        // A new reference to a fast sequence, released on every path out of this branch.
        PyObject *items = PySequence_Fast(object, "a sequence");
        if (!items)
            return false;
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
        QJSValue array = ip()->engine()->newArray(static_cast<uint>(count));
        for (Py_ssize_t i = 0; i < count; ++i) {
            QJSValue item;
            if (!toScript(PySequence_Fast_GET_ITEM(items, i), &item)) {
                Py_DECREF(items);
                return false;
            }
            array.setProperty(static_cast<quint32>(i), item);
        }
        Py_DECREF(items);
        *value = array;
    } else if (PyDict_Check(object)) {
        // Keys must be text; a non-text key or a failed value stops the conversion with an
        // exception set, and the partial map is dropped.
        QJSValue map = ip()->engine()->newObject();
        PyObject *key = nullptr;
        PyObject *item = nullptr;
        Py_ssize_t position = 0;
        while (PyDict_Next(object, &position, &key, &item)) {
            if (!PyUnicode_Check(key)) {
                PyErr_SetString(PyExc_TypeError, "dicts passed to the test API need text keys");
                return false;
            }
            QJSValue converted;
            if (!toScript(item, &converted))
                return false;
            map.setProperty(QString::fromUtf8(utf8(key)), converted);
        }
        *value = map;
    } else if (PyObject_HasAttrString(object, "pattern") && PyObject_HasAttrString(object, "flags")
               && PyObject_HasAttrString(object, "match")) {
        // Duck-typed: an object with pattern, flags and match is taken as a compiled regular
        // expression.
        return regexToScript(object, value);
    } else if (PyCallable_Check(object)) {
        *value = s_engine->callableToScript(object);
        if (value->isUndefined())
            return false;
    } else {
        // Names the Python type: a set gives "a set cannot be passed to the test API".
        PyErr_Format(PyExc_TypeError, "a %s cannot be passed to the test API", Py_TYPE(object)->tp_name);
        return false;
    }
    return true;
}

// --- the wrapper type ----------------------------------------------------------------------

void valueDealloc(PyObject *self)
{
    // Leaves s_liveValues first, so the destructor's loop never reaches freed memory; the last
    // step drops the reference that creating an instance of a heap type took on the type.
    ValueObject *object = asValue(self);
    s_liveValues.erase(object);
    delete object->value;
    delete object->owner;
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Dunder names such as __class__ or __dir__ are Python's own and never reach the JavaScript value.
bool isDunder(const QByteArray &name)
{
    return name.startsWith("__") && name.endsWith("__");
}

// The underscore is dropped only when the value has no member of the full name and the name is
// longer than one character: test.pass_ reads "pass", while "_" alone stays as it is.
PyObject *member(PyObject *self, const QString &givenName, PyObject *missing)
{
    const QJSValue &value = *asValue(self)->value;
    // A member named like a Python keyword is written with an underscore: test.pass_().
    QString name = givenName;
    if (name.endsWith(QLatin1Char('_')) && name.size() > 1 && !value.hasProperty(name))
        name.chop(1);
    const QJSValue result = value.property(name);
    // A getter of the API may have reported an error through raise(); it is raised before the
    // result is used.
    if (s_engine->raisePendingError())
        return nullptr;
    const bool remote = isApplicationObject(value);
    // A proxy answers an unknown member with an Error object, whose message becomes the exception
    // of the given type.
    if (result.isError() && remote) {
        // The object has no such member; the proxy's error says which it has.
        PyErr_SetString(missing, result.property(QStringLiteral("message")).toString().toUtf8().constData());
        return nullptr;
    }
    // A local member that exists but holds undefined becomes None; only an absent one raises,
    // quoting the first 60 characters of the value's text.
    if (result.isUndefined() && !remote && !value.hasProperty(name)) {
        PyErr_Format(missing, "'%s' has no member '%s'", value.toString().left(60).toUtf8().constData(),
                     name.toUtf8().constData());
        return nullptr;
    }
    // The value is passed as owner, so a function read from it is later called with it as "this".
    return toPython(result, value);
}

// Dunder names are looked up before the engine check, so Python's own attributes of a wrapper
// still work after its engine has ended.
PyObject *valueGetAttr(PyObject *self, PyObject *nameObject)
{
    const QByteArray name = utf8(nameObject);
    if (isDunder(name))
        return PyObject_GenericGetAttr(self, nameObject);
    if (!engineAlive())
        return nullptr;
    return member(self, QString::fromUtf8(name), PyExc_AttributeError);
}

// A null item means "del wrapper.name", which is refused; the new value goes through toScript(),
// and an error a setter of the API raised becomes the exception.
int valueSetAttr(PyObject *self, PyObject *nameObject, PyObject *item)
{
    if (!engineAlive())
        return -1;
    if (!item) {
        PyErr_SetString(PyExc_TypeError, "members of test API values cannot be deleted");
        return -1;
    }
    QJSValue converted;
    if (!toScript(item, &converted))
        return -1;
    asValue(self)->value->setProperty(QString::fromUtf8(utf8(nameObject)), converted);
    return s_engine->raisePendingError() ? -1 : 0;
}

// Ints index the value; PyLong_AsUnsignedLong raises OverflowError for a negative key, so v[-1]
// fails instead of reading the last item. The empty QJSValue passed to raiseFromScript() makes it
// check only the pending API error.
PyObject *valueSubscript(PyObject *self, PyObject *key)
{
    if (!engineAlive())
        return nullptr;
    if (PyLong_Check(key)) {
        const QJSValue result = asValue(self)->value->property(static_cast<quint32>(PyLong_AsUnsignedLong(key)));
        if (PyErr_Occurred() || raiseFromScript(QJSValue()))
            return nullptr;
        return toPython(result);
    }
    if (!PyUnicode_Check(key)) {
        PyErr_SetString(PyExc_TypeError, "keys of test API values are text or whole numbers");
        return nullptr;
    }
    // Text keys read members as attributes do, with KeyError in place of AttributeError.
    return member(self, QString::fromUtf8(utf8(key)), PyExc_KeyError);
}

// Only positional arguments; keywords raise TypeError, as does a call of a value that is not
// callable. The owner recorded when the value was read becomes "this".
PyObject *valueCall(PyObject *self, PyObject *arguments, PyObject *keywords)
{
    if (!engineAlive())
        return nullptr;
    if (keywords && PyDict_Size(keywords) > 0) {
        PyErr_SetString(PyExc_TypeError, "the test API takes its arguments in order, not by keyword");
        return nullptr;
    }
    ValueObject *object = asValue(self);
    if (!object->value->isCallable()) {
        PyErr_SetString(PyExc_TypeError, "this test API value cannot be called");
        return nullptr;
    }
    return callScript(*object->value, *object->owner, arguments);
}

// The same AUT object, however it was reached, is equal.
bool sameValue(const QJSValue &first, const QJSValue &second)
{
    // proxiedObject() finds the AUT object behind a proxy. A proxy never equals a value that is
    // not one; two proxies are equal when they share the object, or a non-negative id and the same
    // class. Other values compare with JavaScript's ===.
    const SharedPtr<Object> a = ip()->api()->proxiedObject(first);
    const SharedPtr<Object> b = ip()->api()->proxiedObject(second);
    if (a || b) {
        if (!a || !b)
            return false;
        return a == b || (a->id() >= 0 && a->id() == b->id() && a->objectClass() == b->objectClass());
    }
    return first.strictlyEquals(second);
}

// Only == and != between two wrappers are answered, and only while an engine lives; everything
// else returns NotImplemented, so Python falls back to its own comparison.
PyObject *valueCompare(PyObject *self, PyObject *other, int operation)
{
    if ((operation != Py_EQ && operation != Py_NE) || !isWrapper(other) || !s_engine)
        Py_RETURN_NOTIMPLEMENTED;
    const bool same = sameValue(*asValue(self)->value, *asValue(other)->value);
    return PyBool_FromLong((operation == Py_EQ) == same);
}

// Kept consistent with sameValue(): proxies hash by their id when it is non-negative, otherwise by
// the object's address; every other wrapper hashes to 0 and relies on equality alone.
Py_hash_t valueHash(PyObject *self)
{
    if (!s_engine)
        return 0;
    const SharedPtr<Object> object = ip()->api()->proxiedObject(*asValue(self)->value);
    if (!object)
        return 0;
    const Py_hash_t hash = object->id() >= 0 ? static_cast<Py_hash_t>(object->id())
                                             : static_cast<Py_hash_t>(reinterpret_cast<quintptr>(object.get()));
    // CPython reserves -1 for "an error occurred", so it is mapped to -2.
    return hash == -1 ? -2 : hash;
}

// Serves both str() and repr(). A proxy's text comes from its remote toString(), called like any
// API call so that its errors raise; a function shows as "<test API function name>"; anything else
// uses JavaScript's toString().
PyObject *valueStr(PyObject *self)
{
    if (!engineAlive())
        return nullptr;
    const QJSValue &value = *asValue(self)->value;
    if (isApplicationObject(value)) {
        PyObject *none = PyTuple_New(0);
        PyObject *text = callScript(value.property(QStringLiteral("toString")), value, none);
        Py_DECREF(none);
        return text;
    }
    if (value.isCallable())
        return PyUnicode_FromFormat("<test API function %s>",
                                    value.property(QStringLiteral("name")).toString().toUtf8().constData());
    return pyString(value.toString());
}

// Every wrapper is true in a condition; the wrapped JavaScript value is never asked, even when it
// is empty or false.
int valueBool(PyObject *)
{
    return 1;
}

// dir() lists the value's own JavaScript property names, from Object.getOwnPropertyNames; an error
// it throws becomes the exception.
PyObject *valueDir(PyObject *self, PyObject *)
{
    if (!engineAlive())
        return nullptr;
    const QJSValue names = ip()->engine()->globalObject().property(QStringLiteral("Object"))
                               .property(QStringLiteral("getOwnPropertyNames"))
                               .call({*asValue(self)->value});
    if (raiseFromScript(names))
        return nullptr;
    return toPython(names);
}

// The sentinel entry ends the table, as the C API requires.
PyMethodDef s_valueMethods[] = {
    {"__dir__", valueDir, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Zero-terminated slot list for PyType_FromSpec; repr and str share valueStr().
PyType_Slot s_valueSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(valueDealloc)},
    {Py_tp_getattro, reinterpret_cast<void *>(valueGetAttr)},
    {Py_tp_setattro, reinterpret_cast<void *>(valueSetAttr)},
    {Py_tp_call, reinterpret_cast<void *>(valueCall)},
    {Py_tp_richcompare, reinterpret_cast<void *>(valueCompare)},
    {Py_tp_hash, reinterpret_cast<void *>(valueHash)},
    {Py_tp_str, reinterpret_cast<void *>(valueStr)},
    {Py_tp_repr, reinterpret_cast<void *>(valueStr)},
    {Py_mp_subscript, reinterpret_cast<void *>(valueSubscript)},
    {Py_nb_bool, reinterpret_cast<void *>(valueBool)},
    {Py_tp_methods, s_valueMethods},
    {0, nullptr},
};

// No Py_TPFLAGS_BASETYPE, so Python code cannot subclass the type, and no GC support, so wrappers
// take no part in cycle collection.
PyType_Spec s_valueSpec = {"pravik.Value", sizeof(ValueObject), 0, Py_TPFLAGS_DEFAULT, s_valueSlots};

// The signal that stands for "interrupt the script", sent to the thread that runs Python
// only: Python's own handler of it, run on that thread, makes the running bytecode stop
// without the lock the Python runtime needs for everything else (a request from another
// thread would not wake it).
int interruptSignal()
{
    // The number is computed each time, as glibc evaluates SIGRTMAX at run time;
    // install_interrupt() registers the Python handler for it in setUp().
    return SIGRTMAX - 3;
}

// exchange() consumes the request, so one interrupt() raises once; a signal arriving with no
// request pending makes the handler do nothing.
PyObject *takeInterrupt(PyObject *, PyObject *)
{
    return PyBool_FromLong(s_interruptRequested.exchange(false));
}

// Handed to install_interrupt() in setUp() as its "take" argument.
PyMethodDef s_takeInterrupt = {"_take_interrupt", takeInterrupt, METH_NOARGS, nullptr};

// A name the script's builtins lack. Python looks a function up before it evaluates the
// arguments, so a script may name a global function of an application (mouseClick) before
// any call has given its announcement the chance to arrive. The application announces them
// once the runner has read its classes, before it answers a later call: so the classes are
// read and one call is made, whose answer comes after every announcement.
PyObject *missingGlobal(PyObject *, PyObject *name)
{
    // Acts only after the application has started and only on the first lookup of this name;
    // otherwise the name is simply missing.
    if (s_engine && s_engine->applicationStarted() && s_engine->firstLookupOf(QString::fromUtf8(utf8(name)))) {
        Inspector &model = s_engine->interpreter()->objectModel();
        if (ObjectRegistry *registry = model.registry()) {
            // The probe below is not the script's doing: the object model's last failure is saved
            // and restored around it, so it never shows as the script's error.
            const FunctionCallResult<void> lastError = model.lastFailure();
            registry->classByName(QStringLiteral("QObject"));
            registry->findObject(QStringLiteral("{type='QObject' objectName='pravik: no such object'}"));
            model.setLastError(lastError);
        }
        // Whatever the application has announced by now is defined; the lookup uses
        // PyDict_GetItemWithError, which skips __missing__, so it cannot recurse into this
        // function.
        s_engine->interpreter()->refreshGlobalFunctions();
        if (PyObject *found = PyDict_GetItemWithError(static_cast<PyObject *>(s_engine->builtins()), name)) {
            Py_INCREF(found);
            return found;
        }
    }
    // A KeyError from __missing__, which Python's global lookup reports to the script as a
    // NameError for the name.
    if (!PyErr_Occurred())
        PyErr_SetObject(PyExc_KeyError, name);
    return nullptr;
}

// METH_O: the bootstrap's __missing__ passes the name as the one argument.
PyMethodDef s_missingGlobal = {"missing_global", missingGlobal, METH_O, nullptr};

// Python's half of the setup: source(), and plain imports of the suite's scripts, which see
// the API as the test script does.
const char s_bootstrap[] = R"PY(
import builtins as _builtins
import importlib.machinery as _machinery
import os as _os
import sys as _sys

# A suite's folders are its authors' (often under version control): no __pycache__ there.
_sys.dont_write_bytecode = True

def source(path):
    """Runs a Python file in the namespace of the code that calls it."""
    caller = _sys._getframe(1)
    if not _os.path.isabs(path):
        path = _os.path.join(_os.path.dirname(caller.f_code.co_filename), path)
    path = _os.path.abspath(path)
    try:
        with open(path, encoding='utf-8') as f:
            text = f.read()
    except OSError as e:
        raise RuntimeError("source(): cannot read '%s': %s" % (path, e.strerror)) from None
    exec(compile(text, path, 'exec'), caller.f_globals)

# The builtins of the test script and of the modules it imports from the suite: Python's,
# with the test API on top. Other modules keep Python's own. A name not found there may be a
# global function of an application that has just started and not announced it yet.
class _ScriptBuiltins(dict):
    def __missing__(self, name):
        return missing_global(name)

script_builtins = _ScriptBuiltins(_builtins.__dict__)
script_builtins['source'] = source

class _ScriptLoader(_machinery.SourceFileLoader):
    def exec_module(self, module):
        module.__dict__['__builtins__'] = script_builtins
        super().exec_module(module)

class ScriptFinder:
    def __init__(self, folders):
        self.folders = [_os.path.abspath(f) for f in folders]

    def owns(self, file):
        return any(file.startswith(f + _os.sep) for f in self.folders)

    def find_spec(self, name, path=None, target=None):
        spec = _machinery.PathFinder.find_spec(name, self.folders if path is None else path)
        if spec is None or spec.origin is None or not self.owns(spec.origin):
            return None
        if type(spec.loader) is _machinery.SourceFileLoader:
            spec.loader = _ScriptLoader(spec.loader.name, spec.loader.path)
        return spec

def namespace_class(name, namespace, members):
    # A namespace of the API that is also the builtin of its name (object): a subclass,
    # so that class definitions naming it still work.
    base = getattr(_builtins, name)
    return type(name, (base,), {m: staticmethod(getattr(namespace, m)) for m in members})

def install_interrupt(signum, exception, take):
    import signal
    def interrupted(number, frame):
        # Only a request of this engine: one made before it started is void.
        if take():
            raise exception('the script was interrupted')
    signal.signal(signum, interrupted)

def flush():
    for stream in (_sys.stdout, _sys.stderr):
        try:
            stream.flush()
        except Exception:
            pass
)PY";

// Runs once per process: the runtime is never finalized, and the wrapper type and both exception
// types are made once and shared by every later engine.
bool ensureRuntime(QString *error)
{
    if (s_valueType)
        return true;
    if (!Py_IsInitialized()) {
        // No signal handlers: the runner keeps SIGINT and SIGTERM for itself.
        Py_InitializeEx(0);
        if (!Py_IsInitialized()) {
            *error = QStringLiteral("the Python runtime could not be started");
            return false;
        }
        // Recorded only when this code starts Python; interrupt() signals this thread.
        s_pythonThread = pthread_self();
    }
    s_valueType = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&s_valueSpec));
    // Both derive from BaseException, so "except Exception:" in a script does not catch an abort
    // or an interrupt.
    s_abort = PyErr_NewException("pravik.Abort", PyExc_BaseException, nullptr);
    s_interrupted = PyErr_NewException("pravik.Interrupted", PyExc_BaseException, nullptr);
    if (!s_valueType || !s_abort || !s_interrupted) {
        PyErr_Clear();
        *error = QStringLiteral("the Python types of the test API could not be made");
        return false;
    }
    return true;
}

// The test case's frames only: not the ones of this file's bootstrap or of frozen modules.
bool isScriptFile(const QString &fileName)
{
    // Python gives code from strings and frozen modules names in angle brackets ("<string>" for
    // the bootstrap), which this leaves out.
    return !fileName.isEmpty() && !fileName.startsWith(QLatin1Char('<'));
}

// Empty text when the code object has no readable co_filename.
QString codeFileName(PyObject *code)
{
    PyObject *name = PyObject_GetAttrString(code, "co_filename");
    if (!name) {
        PyErr_Clear();
        return QString();
    }
    const QString text = QString::fromUtf8(utf8(name));
    Py_DECREF(name);
    return text;
}

// The engine keeps its Python objects as untyped pointers; this casts them back.
PyObject *py(void *object)
{
    return static_cast<PyObject *>(object);
}

// A function of the bootstrap, called with the arguments; a new reference, or null.
PyObject *callSupport(void *support, const char *function, std::initializer_list<PyObject *> arguments)
{
    // A borrowed lookup in the bootstrap's namespace; a missing function returns null with no
    // exception set. Arguments are not stolen: each is increfed into the tuple, and a null
    // argument, left by a failed creation, skips the call.
    PyObject *callable = PyDict_GetItemString(py(support), function);
    if (!callable)
        return nullptr;
    PyObject *tuple = PyTuple_New(static_cast<Py_ssize_t>(arguments.size()));
    Py_ssize_t i = 0;
    for (PyObject *argument : arguments) {
        if (!argument) {
            Py_DECREF(tuple);
            return nullptr;
        }
        Py_INCREF(argument);
        PyTuple_SET_ITEM(tuple, i++, argument);
    }
    PyObject *result = PyObject_Call(callable, tuple, nullptr);
    Py_DECREF(tuple);
    return result;
}

} // namespace

// m_valid holds the outcome of setUp(); on failure m_setupError says which step failed.
PythonEngine::PythonEngine(Interpreter *interpreter)
    : m_interpreter(interpreter)
{
    m_valid = setUp();
}

bool PythonEngine::setUp()
{
    // s_engine is set before the bootstrap runs, since its code can call back into the engine.
    if (!ensureRuntime(&m_setupError))
        return false;
    s_interruptRequested = false;
    s_engine = this;
    PyObject *support = PyDict_New();
    m_support = support;
    // missing_global is placed in the namespace before the bootstrap runs, because
    // _ScriptBuiltins.__missing__ calls it by that global name.
    PyDict_SetItemString(support, "__builtins__", PyEval_GetBuiltins());
    PyObject *supportName = PyUnicode_FromString("pravik");
    PyDict_SetItemString(support, "__name__", supportName);
    Py_XDECREF(supportName);
    PyObject *missing = PyCFunction_New(&s_missingGlobal, nullptr);
    PyDict_SetItemString(support, "missing_global", missing);
    Py_XDECREF(missing);
    PyObject *result = PyRun_String(s_bootstrap, Py_file_input, support, support);
    if (!result) {
        m_setupError = QStringLiteral("the Python bootstrap failed");
        PyErr_Print();
        return false;
    }
    Py_DECREF(result);
    // A borrowed reference: the support dict keeps script_builtins alive for as long as m_support
    // lives.
    m_builtins = PyDict_GetItemString(support, "script_builtins");

    PyObject *take = PyCFunction_New(&s_takeInterrupt, nullptr);
    PyObject *signalNumber = PyLong_FromLong(interruptSignal());
    // Python's signal.signal() works only on the main thread of the main interpreter; anywhere
    // else it raises, and setup fails here.
    PyObject *installed = callSupport(m_support, "install_interrupt", {signalNumber, s_interrupted, take});
    Py_XDECREF(take);
    Py_XDECREF(signalNumber);
    if (!installed || !m_builtins) {
        m_setupError = QStringLiteral("the script's interrupt could not be set up");
        PyErr_Print();
        return false;
    }
    Py_DECREF(installed);

    // Only the module's dict is kept, with its own reference; the module object itself is
    // released.
    PyObject *module = PyModule_New("testcase");
    PyObject *globals = module ? PyModule_GetDict(module) : nullptr;
    Py_XINCREF(globals);
    Py_XDECREF(module);
    m_globals = globals;
    // Gives the test case the script builtins, so its names resolve through the test API before
    // Python's own builtins.
    if (!globals || PyDict_SetItemString(globals, "__builtins__", py(m_builtins)) < 0) {
        PyErr_Clear();
        m_setupError = QStringLiteral("the test case module could not be made");
        return false;
    }

    // Plain imports find the suite's shared scripts and the test case's own modules.
    const QDir testCase = m_interpreter->testCaseDirectory();
    // The test case's folder and the suite's shared/scripts beside it, each only when it exists:
    // for /suite/tst_login that is /suite/tst_login and /suite/shared/scripts.
    for (const QString &folder : {testCase.absolutePath(),
                                  QDir::cleanPath(testCase.absoluteFilePath(QStringLiteral("../shared/scripts")))}) {
        if (QFileInfo(folder).isDir())
            m_scriptFolders.append(folder);
    }
    PyObject *folders = PyList_New(0);
    for (const QString &folder : qAsConst(m_scriptFolders)) {
        PyObject *entry = pyString(folder);
        PyList_Append(folders, entry);
        Py_DECREF(entry);
    }
    // At the front of sys.meta_path, so a suite file shadows an installed module of the same name;
    // the finder answers only for files inside these folders.
    PyObject *finder = callSupport(m_support, "ScriptFinder", {folders});
    Py_DECREF(folders);
    PyObject *metaPath = PySys_GetObject("meta_path");
    if (!finder || !metaPath || PyList_Insert(metaPath, 0, finder) < 0) {
        Py_XDECREF(finder);
        PyErr_Clear();
        m_setupError = QStringLiteral("the import of the suite's scripts could not be set up");
        return false;
    }
    m_finder = finder;

    // Public function names only; defineGlobals() reduces a dotted name to its first part, so
    // "test.compare" defines "test".
    QStringList names;
    for (const QString &name : m_interpreter->api()->functionNames()) {
        if (!name.startsWith(QLatin1Char('_')))
            names.append(name);
    }
    names.append(QStringLiteral("scriptArguments"));
    defineGlobals(names);
    // The route of callbacks: functions made by callableToScript() call "_python.call", which
    // lands in callBack().
    m_interpreter->api()->add(QStringLiteral("_python.call"), [this](ApiCall &call) { return callBack(call); });
    // From now on a call of defineGlobals() means an application has announced names.
    m_setUp = true;
    return true;
}

// The order matters: the suite's modules leave sys.modules, the finder leaves meta_path, the
// engine's dicts are cleared and released, a collection runs, and only then are surviving wrappers
// blanked and s_engine let go.
PythonEngine::~PythonEngine()
{
    PyErr_Clear();
    // Modules imported from the test case's folders are its own: the next test case (in this
    // process only under test) imports its own files of the same names.
    PyObject *modules = PyImport_GetModuleDict();
    PyObject *items = modules ? PyDict_Items(modules) : nullptr;
    for (Py_ssize_t i = 0; items && i < PyList_GET_SIZE(items); ++i) {
        PyObject *pair = PyList_GET_ITEM(items, i);
        PyObject *file = PyObject_GetAttrString(PyTuple_GET_ITEM(pair, 1), "__file__");
        const QString fileName = file && PyUnicode_Check(file) ? QString::fromUtf8(utf8(file)) : QString();
        Py_XDECREF(file);
        PyErr_Clear();
        for (const QString &folder : qAsConst(m_scriptFolders)) {
            // The separator keeps /suite/tst_a from matching a module under /suite/tst_ab;
            // QDir::absolutePath() writes '/' as separator.
            if (!fileName.isEmpty() && fileName.startsWith(folder + QLatin1Char('/'))) {
                PyDict_DelItem(modules, PyTuple_GET_ITEM(pair, 0));
                break;
            }
        }
    }
    Py_XDECREF(items);
    PyObject *metaPath = PySys_GetObject("meta_path");
    if (m_finder) {
        if (metaPath && PySequence_Contains(metaPath, py(m_finder)) == 1)
            Py_XDECREF(PyObject_CallMethod(metaPath, "remove", "O", py(m_finder)));
        Py_DECREF(py(m_finder));
    }
    PyErr_Clear();
    Py_XDECREF(py(m_callables));
    s_callbackError.clear();
    for (void *dict : {m_globals, m_support}) {
        if (dict) {
            // Clearing the dicts before releasing them breaks cycles between the script's
            // functions and the globals they hold.
            PyDict_Clear(py(dict));
            Py_DECREF(py(dict));
        }
    }
    // Wrappers freed by the collection leave s_liveValues first, so fewer remain to be blanked
    // below.
    PyGC_Collect();
    // Values still held (by modules the script imported) let go of the engine's values.
    for (ValueObject *object : s_liveValues) {
        *object->value = QJSValue();
        *object->owner = QJSValue();
    }
    // A newer engine may already have taken s_engine; it is left in place.
    if (s_engine == this)
        s_engine = nullptr;
    s_interruptRequested = false;
}

// Called from setUp() with the API's names and again, once set up, when an application announces
// its functions. Each first name segment is handled once, names JavaScript does not define are
// skipped, and a wrapper already in builtins stays.
void PythonEngine::defineGlobals(const QStringList &names)
{
    if (!m_builtins)
        return;
    if (m_setUp)
        m_applicationStarted = true;
    PyObject *builtins = py(m_builtins);
    const QJSValue global = m_interpreter->engine()->globalObject();
    QStringList done;
    for (const QString &name : names) {
        const QString first = name.section(QLatin1Char('.'), 0, 0);
        if (done.contains(first))
            continue;
        done.append(first);
        const QByteArray key = first.toUtf8();
        const QJSValue value = global.property(first);
        if (value.isUndefined())
            continue;
        PyObject *existing = PyDict_GetItemString(builtins, key.constData());
        if (existing && isWrapper(existing))
            continue;
        PyObject *converted = nullptr;
        // A namespace named like a Python type becomes a subclass of it: API names "object.exists"
        // and "object.children" make builtins["object"] a subclass of Python's object with exists
        // and children as static methods.
        if (existing && PyType_Check(existing) && value.isObject() && !value.isCallable()) {
            QStringList members;
            for (const QString &full : m_interpreter->api()->functionNames()) {
                if (full.startsWith(first + QLatin1Char('.')))
                    members.append(full.mid(first.size() + 1));
            }
            PyObject *wrapped = wrap(value, QJSValue());
            PyObject *memberList = PyList_New(0);
            for (const QString &member : qAsConst(members)) {
                PyObject *item = pyString(member);
                PyList_Append(memberList, item);
                Py_DECREF(item);
            }
            PyObject *nameText = pyString(first);
            converted = callSupport(m_support, "namespace_class", {nameText, wrapped, memberList});
            Py_XDECREF(wrapped);
            Py_DECREF(memberList);
            Py_DECREF(nameText);
        } else {
            // Namespaces stay what they are (as dicts they would lose their functions).
            converted = value.isObject() && !value.isArray() ? wrap(value, QJSValue()) : toPython(value);
        }
        // The failure goes to stderr and the name is skipped; the other names are still defined.
        if (!converted) {
            PyErr_Print();
            continue;
        }
        // Shadows Python's builtin of the same name (type) in the test's scripts only.
        PyDict_SetItemString(builtins, key.constData(), converted);
        Py_DECREF(converted);
    }
}

// Both compile errors and runtime errors come back as a null result, which finishRun() turns into
// the interpreter's error; __file__ is the given file name.
bool PythonEngine::evaluate(const QString &text, const QString &fileName)
{
    s_engine = this;
    PyObject *globals = py(m_globals);
    PyObject *file = pyString(fileName);
    PyDict_SetItemString(globals, "__file__", file);
    Py_DECREF(file);
    PyObject *code = Py_CompileString(text.toUtf8().constData(), fileName.toUtf8().constData(), Py_file_input);
    PyObject *result = code ? PyEval_EvalCode(code, globals, globals) : nullptr;
    Py_XDECREF(code);
    return finishRun(result);
}

// A module-level function of the script becomes its name, so the API calls it as a global
// function. Any other callable is kept in m_callables, whose index is its id (the first one gets
// 0); the list only grows while the engine lives, so ids stay valid.
QJSValue PythonEngine::callableToScript(void *callable)
{
    PyObject *object = py(callable);
    QString name;
    if (isScriptFunction(object, py(m_globals), &name))
        return QJSValue(name);
    // Any other callable (a lambda) is called back through the API.
    if (!m_callables)
        m_callables = PyList_New(0);
    if (!m_callables || PyList_Append(py(m_callables), object) < 0)
        return QJSValue();
    const int id = static_cast<int>(PyList_GET_SIZE(py(m_callables)) - 1);
    // The factory is compiled once per engine; each function it returns calls "_python.call" with
    // the id and its arguments, which reaches callBack().
    if (m_callbackFactory.isUndefined())
        m_callbackFactory = m_interpreter->engine()->evaluate(QStringLiteral(
            "(function (api, id) { return function () { return api.call('_python.call', [id, Array.prototype.slice.call(arguments)]); }; })"));
    return m_callbackFactory.call({m_interpreter->engine()->newQObject(m_interpreter->api()), id});
}

// An id out of range leaves callable null, and the call fails with "the Python function could not
// be called back". The arguments become Python values and the result a JavaScript one.
QJSValue PythonEngine::callBack(ApiCall &call)
{
    int id = 0;
    if (!call.integer(0, "id", &id))
        return QJSValue();
    PyObject *callable = m_callables && id >= 0 && id < PyList_GET_SIZE(py(m_callables))
                             ? PyList_GET_ITEM(py(m_callables), id)
                             : nullptr;
    const QJSValue arguments = call.at(1);
    const int count = arguments.property(QStringLiteral("length")).toInt();
    PyObject *tuple = callable ? PyTuple_New(count) : nullptr;
    for (int i = 0; tuple && i < count; ++i) {
        PyObject *item = toPython(arguments.property(static_cast<quint32>(i)));
        if (!item) {
            Py_CLEAR(tuple);
            break;
        }
        PyTuple_SET_ITEM(tuple, i, item);
    }
    PyObject *result = tuple ? PyObject_CallObject(callable, tuple) : nullptr;
    Py_XDECREF(tuple);
    QJSValue converted;
    if (result && toScript(result, &converted)) {
        Py_DECREF(result);
        return converted;
    }
    Py_XDECREF(result);
    if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "the Python function could not be called back");
    // The exception is kept for callScript() to re-raise as it was, while the JavaScript error
    // below lets the API function in between see the failure.
    s_callbackError.keep();
    // Thrown in JavaScript itself: the API function that called back may expect it.
    m_interpreter->engine()->throwError(QJSValue::GenericError, stringOf(s_callbackError.value));
    return QJSValue();
}

void PythonEngine::flushOutput()
{
    // The runner may end the process with _exit(), which would lose what print() buffered.
    Py_XDECREF(callSupport(m_support, "flush", {}));
    PyErr_Clear();
}

// Any callable bound at top level counts, a class as well as a function.
bool PythonEngine::hasFunction(const QString &name)
{
    PyObject *function = PyDict_GetItemString(py(m_globals), name.toUtf8().constData());
    return function && PyCallable_Check(function);
}

bool PythonEngine::callFunction(const QString &name, const QJSValueList &arguments)
{
    // s_engine is set again, as in evaluate(), for the callbacks the call makes.
    s_engine = this;
    PyObject *globals = py(m_globals);
    PyObject *function = PyDict_GetItemString(globals, name.toUtf8().constData());
    // A missing function is an error, not an abort.
    if (!function || !PyCallable_Check(function)) {
        m_interpreter->setError(QStringLiteral("The script has no function named '%1'").arg(name), QString(), {}, false);
        return false;
    }
    PyObject *tuple = PyTuple_New(arguments.size());
    for (int i = 0; i < arguments.size(); ++i) {
        PyObject *item = toPython(arguments.at(i));
        if (!item) {
            Py_DECREF(tuple);
            keepException();
            return false;
        }
        PyTuple_SET_ITEM(tuple, i, item);
    }
    // Held across the call, because the call may rebind the global and drop its last other
    // reference.
    Py_INCREF(function);
    PyObject *result = PyObject_CallObject(function, tuple);
    Py_DECREF(function);
    Py_DECREF(tuple);
    return finishRun(result);
}

// A null result means a Python exception is pending, which keepException() turns into the
// interpreter's error; output is flushed in either case.
bool PythonEngine::finishRun(void *result)
{
    const bool ran = result != nullptr;
    if (ran)
        Py_DECREF(py(result));
    else
        keepException();
    flushOutput();
    return ran;
}

// Records an error of the API call in progress; nothing is raised until the call returns to Python
// and raisePendingError() runs.
void PythonEngine::raise(ScriptErrorKind kind, const QString &message)
{
    // The first error of a call is the one to report.
    if (m_hasPendingError)
        return;
    m_hasPendingError = true;
    m_pendingKind = kind;
    m_pendingMessage = message;
}

// Consumes the pending error: the kind picks the exception type (Lookup becomes LookupError,
// Generic RuntimeError), and the message is its text.
bool PythonEngine::raisePendingError()
{
    if (!m_hasPendingError)
        return false;
    m_hasPendingError = false;
    PyObject *type = PyExc_RuntimeError;
    switch (m_pendingKind) {
    case ScriptErrorKind::Type:
        type = PyExc_TypeError;
        break;
    case ScriptErrorKind::Range:
        type = PyExc_ValueError;
        break;
    case ScriptErrorKind::Lookup:
        type = PyExc_LookupError;
        break;
    case ScriptErrorKind::Generic:
        break;
    }
    PyErr_SetString(type, m_pendingMessage.toUtf8().constData());
    return true;
}

// May run on any thread. The flag is set before the signal, so that the handler's take() finds the
// request when it runs on the Python thread.
void PythonEngine::interrupt()
{
    s_interruptRequested = true;
    pthread_kill(s_pythonThread, interruptSignal());
}

// From the running frame outward, innermost first, keeping only the script's own files;
// PyFrame_GetCode and PyFrame_GetBack return new references, released on each step.
std::vector<LineInfo> PythonEngine::callStack()
{
    std::vector<LineInfo> frames;
    PyFrameObject *frame = PyEval_GetFrame();
    Py_XINCREF(frame);
    while (frame) {
        PyCodeObject *code = PyFrame_GetCode(frame);
        const QString fileName = codeFileName(reinterpret_cast<PyObject *>(code));
        Py_DECREF(code);
        if (isScriptFile(fileName))
            frames.emplace_back(fileName, PyFrame_GetLineNumber(frame));
        PyFrameObject *back = PyFrame_GetBack(frame);
        Py_DECREF(frame);
        frame = back;
    }
    return frames;
}

// Turns the pending Python exception into the interpreter's error. With no exception set, a
// generic message is reported at the last position the interpreter knows.
void PythonEngine::keepException()
{
    m_hasPendingError = false;
    PyObject *type = nullptr;
    PyObject *value = nullptr;
    PyObject *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (!type) {
        m_interpreter->setError(QStringLiteral("The script failed without an error"), QString(),
                                {m_interpreter->lastPosition()}, false);
        return;
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    // Attaches the traceback to the exception object, so traceback.format_exception below sees the
    // whole chain.
    if (traceback && value)
        PyException_SetTraceback(value, traceback);

    std::vector<LineInfo> stack;
    // A traceback runs from the frame that caught the exception to the one that raised it;
    // inserting each entry at the front leaves the stack innermost first, as callStack() orders
    // it.
    for (PyObject *tb = traceback; tb && tb != Py_None;) {
        PyObject *frame = PyObject_GetAttrString(tb, "tb_frame");
        PyObject *line = PyObject_GetAttrString(tb, "tb_lineno");
        PyObject *code = frame ? PyObject_GetAttrString(frame, "f_code") : nullptr;
        const QString fileName = code ? codeFileName(code) : QString();
        if (isScriptFile(fileName) && line)
            stack.insert(stack.begin(), LineInfo(fileName, static_cast<int>(PyLong_AsLong(line))));
        Py_XDECREF(code);
        Py_XDECREF(frame);
        Py_XDECREF(line);
        PyObject *next = PyObject_GetAttrString(tb, "tb_next");
        // The first entry belongs to the fetched traceback; every later one came from getattr and
        // is released here.
        if (tb != traceback)
            Py_DECREF(tb);
        tb = next;
        if (tb == Py_None) {
            Py_DECREF(tb);
            break;
        }
    }
    PyErr_Clear();

    QString message;
    QString detail;
    bool wasAbort = false;
    bool withTraceback = true;
    const QString typeName = QString::fromUtf8(reinterpret_cast<PyTypeObject *>(type)->tp_name);
    // An abort of the API reports no traceback and counts as an abort, not a failure.
    if (PyErr_GivenExceptionMatches(type, s_abort)) {
        wasAbort = true;
        withTraceback = false;
        message = QStringLiteral("test.%1").arg(stringOf(value));
    } else if (PyErr_GivenExceptionMatches(type, PyExc_SystemExit)) {
        // sys.exit() ends the script: with 0 (or nothing) as reaching its end does, so nothing
        // further runs but cleanup(); any other code or a message fails the test case with it.
        withTraceback = false;
        PyObject *code = value ? PyObject_GetAttrString(value, "code") : nullptr;
        PyErr_Clear();
        // None, no code, or a zero int (False included, a bool being an int) ends the script as a
        // success; sys.exit(3) gives "The script ended with sys.exit(3)", and sys.exit("bye")
        // gives sys.exit('bye').
        const bool success = !code || code == Py_None || (PyLong_Check(code) && PyObject_Not(code) == 1);
        if (success) {
            wasAbort = true;
            message = QStringLiteral("sys.exit(0)");
        } else {
            PyObject *shown = PyObject_Repr(code);
            PyErr_Clear();
            message = QStringLiteral("The script ended with sys.exit(%1)").arg(shown ? stringOf(shown) : QString());
            Py_XDECREF(shown);
        }
        Py_XDECREF(code);
    } else if (PyErr_GivenExceptionMatches(type, s_interrupted)) {
        // The reason comes from the interpreter; with none recorded, "no reason given" is shown.
        const QString reason = m_interpreter->takeInterruptReason();
        message = QStringLiteral("Script interrupted: %1").arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason);
    } else if (PyErr_GivenExceptionMatches(type, PyExc_SyntaxError)) {
        // The fault's position is the error's own, not a frame's.
        PyObject *file = PyObject_GetAttrString(value, "filename");
        PyObject *line = PyObject_GetAttrString(value, "lineno");
        PyObject *text = PyObject_GetAttrString(value, "msg");
        PyErr_Clear();
        message = QStringLiteral("%1: %2").arg(typeName, text ? stringOf(text) : stringOf(value));
        if (file && file != Py_None && line && PyLong_Check(line))
            stack = {LineInfo(QFileInfo(stringOf(file)).absoluteFilePath(), static_cast<int>(PyLong_AsLong(line)))};
        Py_XDECREF(file);
        Py_XDECREF(line);
        Py_XDECREF(text);
    } else {
        const QString text = stringOf(value);
        // "ValueError: bad input" for a message, just the type name when str() of the exception is
        // empty.
        message = text.isEmpty() ? typeName : QStringLiteral("%1: %2").arg(typeName, text);
    }
    if (withTraceback) {
        // The traceback as Python prints it.
        PyObject *module = PyImport_ImportModule("traceback");
        // The three-argument form of format_exception, joined and trimmed into the detail text.
        PyObject *lines = module ? PyObject_CallMethod(module, "format_exception", "OOO", type,
                                                         value ? value : Py_None, traceback ? traceback : Py_None)
                                 : nullptr;
        if (lines) {
            PyObject *empty = PyUnicode_FromString("");
            PyObject *joined = PyUnicode_Join(empty, lines);
            if (joined)
                detail = QString::fromUtf8(utf8(joined)).trimmed();
            Py_XDECREF(joined);
            Py_DECREF(empty);
        }
        Py_XDECREF(lines);
        Py_XDECREF(module);
        PyErr_Clear();
    }
    // A failure with no frames of the script falls back to the last position the interpreter
    // recorded.
    if (stack.empty() && !m_interpreter->lastPosition().isEmpty())
        stack.push_back(m_interpreter->lastPosition());
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // wasAbort tells the interpreter that the script ended itself (test.fatal, test.skip or
    // sys.exit(0)) rather than failing.
    m_interpreter->setError(message, detail, stack, wasAbort);
}

} // namespace Pravik

// The entry the interpreter resolves by name; the caller owns the engine it returns.
extern "C" PRAVIK_PYTHON_EXPORT Pravik::PythonScripts *pravikCreatePythonScripts(Pravik::Interpreter *interpreter)
{
    return new Pravik::PythonEngine(interpreter);
}

// The interpreter calls the entry with this very type.
static_assert(std::is_same_v<decltype(&pravikCreatePythonScripts), Pravik::PythonScriptsEntry>);
