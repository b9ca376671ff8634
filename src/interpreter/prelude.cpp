/*
 * Builds, as one constant text, the JavaScript that turns a flat list of handler names into the
 * script API, routing every call from a script into api.call(name, argumentArray). The function it
 * yields sorts names by prefix. Names starting with '_ctx.' or '_remote.' become methods on shared
 * prototypes for context and connection objects, names starting with '_test.' become test
 * functions that report and then throw an Abort, and other names starting with '_' are skipped.
 * Undotted names become globals and dotted ones become members of frozen namespace objects. It
 * then answers helpers that wrap handles as proxies, contexts, connections and records, and that
 * run a function under guarded so a throw turns into a plain result object.
 */
#include "interpreter/prelude.h"

namespace Pravik {

// Answers the same literal on every call. The text is a parenthesized function expression, so
// evaluating it yields the function without running it. Installing needs a second call with the
// global object, an api whose call(name, array) reaches the handlers, and the names. For example,
// the names '_test.fatal', 'object.exists' and '_ctx.get.name' give three things: test.fatal,
// which forwards to '_test.fatal' and then throws Abort('fatal'); object.exists, which forwards
// 'object.exists'; and a context getter, name, which calls '_ctx.get.name' with the context's
// handle as its first argument.
QString preludeScript()
{
    // Everything is installed non-enumerable through hidden, so for-in over the global sees none
    // of it. Namespaces are frozen only after the names loop, so nothing added later can extend
    // them. When guarded catches test.fatal's Abort, which is not an Error, it answers ok false,
    // abort 'fatal', an empty name and the message 'test fatal' taken from Abort's toString. On a
    // proxy, set answers true after '_proxy.set', so strict assignments succeed, while delete and
    // define answer false, which strict-mode code sees as a TypeError.
    return QStringLiteral(R"JS((function (global, api, names) {
'use strict';
var slice = Array.prototype.slice;

function hidden(object, name, value) {
    Object.defineProperty(object, name, { value: value, writable: true, configurable: true, enumerable: false });
}

function forward(name) {
    return function () { return api.call(name, slice.call(arguments)); };
}

// Ends the script on purpose (test.fatal, test.skip); the result is already written.
function Abort(kind) { this.pravikAbort = kind; }
Abort.prototype.toString = function () { return 'test ' + this.pravikAbort; };

var namespaces = {};
var contextMethods = [];
var connectionMethods = [];
names.forEach(function (name) {
    var dot = name.indexOf('.');
    if (name.indexOf('_ctx.') === 0) { contextMethods.push(name.substring(5)); return; }
    if (name.indexOf('_remote.') === 0) { connectionMethods.push(name.substring(8)); return; }
    if (name.indexOf('_test.') === 0) {
        // test.fatal and test.skip write their result, then end the script.
        var report = forward(name);
        if (!namespaces.test) namespaces.test = {};
        hidden(namespaces.test, name.substring(6), function () {
            report.apply(null, arguments);
            throw new Abort(name.substring(6));
        });
        return;
    }
    if (name.charAt(0) === '_') return;
    if (dot < 0) { hidden(global, name, forward(name)); return; }
    var space = name.substring(0, dot);
    if (!namespaces[space]) namespaces[space] = {};
    hidden(namespaces[space], name.substring(dot + 1), forward(name));
});
Object.keys(namespaces).forEach(function (space) { hidden(global, space, Object.freeze(namespaces[space])); });

// source() rethrows the sourced file's own error, so that its file and line stay intact.
hidden(global, 'source', function () {
    var outcome = api.call('_source', slice.call(arguments));
    if (outcome && outcome.failed) throw outcome.error;
});

function makeMethod(handle, name) {
    return function () { return api.call('_proxy.invoke', [handle, name, slice.call(arguments)]); };
}

// What '_proxy.get' answers for a member the object lacks; the proxy throws it.
function MissingMember(message) { this.message = message; }

// An object a property holds, which can also be called the way its Qt getter is
// (edit.document() as well as edit.document): the call answers the object itself.
function callableObject(object) {
    // An arrow function has no 'prototype' of its own, which ownKeys would have to list.
    return new Proxy(() => {}, {
        apply: function () { return object; },
        get: function (target, key) { return object[key]; },
        set: function (target, key, value) { object[key] = value; return true; },
        has: function (target, key) { return key in object; },
        ownKeys: function () { return Object.getOwnPropertyNames(object); },
        deleteProperty: function () { return false; },
        defineProperty: function () { return false; }
    });
}

function makeProxy(handle) {
    return new Proxy({}, {
        get: function (target, key) {
            if (typeof key === 'symbol') {
                if (key === Symbol.toPrimitive)
                    return function (hint) { return api.call('_proxy.primitive', [handle, hint]); };
                return undefined;
            }
            if (key === '__pravikHandle') return handle;
            if (key === 'toString' || key === 'toJSON')
                return function () { return api.call('_proxy.toString', [handle]); };
            if (key === 'valueOf')
                return function () { return api.call('_proxy.primitive', [handle, 'default']); };
            var value = api.call('_proxy.get', [handle, key]);
            if (value instanceof MissingMember)
                throw new TypeError(value.message);
            if (value !== null && typeof value === 'object' && value.__pravikHandle !== undefined)
                return callableObject(value);
            return value;
        },
        set: function (target, key, value) {
            if (typeof key === 'symbol') return false;
            api.call('_proxy.set', [handle, key, value]);
            return true;
        },
        has: function (target, key) {
            return typeof key === 'string' && api.call('_proxy.has', [handle, key]);
        },
        // Property names for Object.getOwnPropertyNames(); the engine rejects every answer
        // of a getOwnPropertyDescriptor trap, so Object.keys() and for-in see none.
        ownKeys: function () { return api.call('_proxy.keys', [handle]); },
        deleteProperty: function () { return false; },
        defineProperty: function () { return false; }
    });
}

var contextPrototype = {};
contextMethods.forEach(function (name) {
    var call = function () { return api.call('_ctx.' + name, [this.__pravikContext].concat(slice.call(arguments))); };
    if (name.indexOf('get.') === 0)
        Object.defineProperty(contextPrototype, name.substring(4), { get: call, enumerable: true });
    else
        hidden(contextPrototype, name, call);
});
function makeContext(handle) {
    var context = Object.create(contextPrototype);
    hidden(context, '__pravikContext', handle);
    return Object.freeze(context);
}

var connectionPrototype = {};
connectionMethods.forEach(function (name) {
    hidden(connectionPrototype, name, function () {
        return api.call('_remote.' + name, [this.handle].concat(slice.call(arguments)));
    });
});
function makeConnection(handle) {
    var connection = Object.create(connectionPrototype);
    Object.defineProperty(connection, 'handle', { value: handle, enumerable: true });
    return Object.freeze(connection);
}

// A dataset record: its fields by name, and where it came from for error messages.
function makeRecord(fieldList, valueList, file, line) {
    var fields = slice.call(fieldList), values = slice.call(valueList);
    var record = {};
    fields.forEach(function (name, i) {
        Object.defineProperty(record, name, { value: values[i], enumerable: true });
    });
    hidden(record, '__pravikFields', fields);
    hidden(record, '__pravikFile', file);
    hidden(record, '__pravikLine', line);
    return Object.freeze(record);
}

function guarded(fn, self, args) {
    try {
        return { ok: true, value: fn.apply(self, args) };
    } catch (e) {
        var isError = e instanceof Error;
        return {
            ok: false,
            abort: e instanceof Abort ? e.pravikAbort : '',
            name: isError ? String(e.name) : '',
            message: isError ? String(e.message) : String(e),
            stack: isError && e.stack ? String(e.stack) : ''
        };
    }
}

// "QApplication.focusWidget", a class's static function, is a member of an object named
// after the class.
function globalFunction(name) {
    var call = function () { return api.call('_global.invoke', [name, slice.call(arguments)]); };
    var dot = name.indexOf('.');
    if (dot < 0) { hidden(global, name, call); return; }
    var owner = name.substring(0, dot);
    if (global[owner] === undefined) {
        hidden(global, owner, {});
        hidden(global[owner], '__pravikStatics', true);
    }
    // A script's own object of that name is left alone.
    if (global[owner] && global[owner].__pravikStatics === true)
        hidden(global[owner], name.substring(dot + 1), call);
}

return {
    makeProxy: makeProxy,
    makeMethod: makeMethod,
    MissingMember: MissingMember,
    makeContext: makeContext,
    makeConnection: makeConnection,
    makeRecord: makeRecord,
    guarded: guarded,
    globalFunction: globalFunction,
    isError: function (value) { return value instanceof Error; },
    // The script's frames above the caller; this file's own are left out when read.
    callStack: function () { return new Error().stack; }
};
}))JS");
}

} // namespace Pravik
