#pragma once

#include "interpreter/interpreterexport.h"
#include "objectmodel/objectname.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>

class QJSEngine;

namespace Pravik {

// The names a test suite defines in JavaScript, in shared/scripts/names.js:
//
//     var mainWindow = {"type": "QMainWindow", "visible": true};
//     var okButton = {"container": mainWindow, "text": "OK", "type": "QPushButton"};
//
// Every top-level variable that holds a plain object is a name; other variables (helper
// functions, numbers, texts) are left alone. The variable name is the scripted symbolic
// name ("okButton"); in the text object map it becomes ":okButton". The real name is the
// canonical ObjectName text of the object, with names used as values written as nested
// names. See docs/names-js.md.
//
// The file runs in an engine of its own, which is gone once loading ends. A file that
// throws, has a syntax error or does not finish within timeout() fails the load with the
// file and line; a failed load leaves the map as it was.
class PRAVIK_INTERPRETER_EXPORT ScriptedObjectMap
{
public:
    static constexpr int DefaultTimeoutMs = 10000;

    ScriptedObjectMap() = default;
    ScriptedObjectMap(const ScriptedObjectMap &) = delete;
    ScriptedObjectMap &operator=(const ScriptedObjectMap &) = delete;

    // Replaces the names with those of the file.
    bool loadFromFile(const QString &fileName, QString *errorText = nullptr);
    // Replaces the names with those of the script text; fileName only names it in errors.
    bool loadFromString(const QString &script, const QString &fileName, QString *errorText = nullptr);
    const QString &errorString() const { return m_errorString; }
    const QString &fileName() const { return m_fileName; }

    // How long a load may run before the engine is interrupted.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    // Stops a load running on another thread; the load then fails. Thread-safe.
    void interrupt();
    // Stops every load running now and fails every later one at once: the process is asked
    // to end. Thread-safe.
    static void interruptAll();
    // Whether a load is running now. Thread-safe.
    bool isLoading() const;

    bool isEmpty() const { return m_realNames.isEmpty(); }
    int size() const { return m_realNames.size(); }

    // The variable names, sorted.
    QStringList getScriptedSymbolicNames() const { return m_realNames.keys(); }
    // The canonical real name of a scripted symbolic name, which may be written as
    // "okButton", ":okButton" or "names.okButton"; empty when the map has none.
    QString getScriptedRealName(const QString &symbolicName) const;
    // The scripted symbolic name of a real name, whatever the order of its properties; a
    // property may name a container by its symbolic name (":mainWindow"). Empty when none
    // matches; with several matches the first in sorted order.
    QString getSymbolicName(const QString &realName) const;
    // One line a name, ":symbolic<TAB>real", sorted: what ObjectMap::loadFromString reads.
    QString loadLegacyRepresentation() const;

    // The scripted symbolic name a script token stands for: "names.okButton", ":okButton"
    // and "okButton" all give "okButton"; empty for a token that is no identifier.
    static QString symbolicNameForToken(const QString &token);
    static QString objectMapSymbolicName(const QString &scriptedName) { return QLatin1Char(':') + scriptedName; }
    // names.js as a plain script whose names become globals: "export" dropped, top-level
    // let and const read as var; every line and column stays where it was. For source().
    static QString globalScript(const QString &script);

private:
    bool fail(const QString &message, QString *errorText);
    bool evaluate(QJSEngine &engine, const QString &script, const QString &fileName, QString *errorText);
    FunctionCallResult<ObjectName> resolveReferences(const ObjectName &name, int depth) const;

    QMap<QString, ObjectName> m_names;
    QMap<QString, QString> m_realNames; // canonical text
    QString m_fileName;
    QString m_errorString;
    int m_timeoutMs = DefaultTimeoutMs;

    mutable std::mutex m_engineMutex;
    QJSEngine *m_runningEngine = nullptr;
    bool m_interruptRequested = false;
};

} // namespace Pravik
