/*
 * Loads a names script in its own QJSEngine and turns each plain object it leaves on the global
 * object into an ObjectName, kept both as structure and as canonical real-name text under the
 * variable's name. A load runs prepare() to make top-level declarations global, evaluate() under a
 * watchdog timeout and interruption, NameBuilder for each variable, and a reparse check. The
 * stored maps are replaced only when every step succeeds, and then answer lookups in both
 * directions. A static list of maps still loading lets interruptAll() stop them from another
 * thread.
 */
#include "interpreter/scriptedobjectmap.h"

#include "objectmodel/objectmap.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace Pravik {

namespace {

// Set by the last statement of the loaded text, so that a script that throws something
// other than an Error object is still told apart from one that finished.
const QLatin1String FinishedMarker("__pravikNamesFinished");

// 16 MiB, checked against the file's size before anything is read.
constexpr qint64 MaximumFileSize = 16 * 1024 * 1024;

const QRegularExpression &declarationPattern()
{
    // Declarations at the start of a line are the top-level ones by convention; the
    // captured keyword is rewritten so that let and const names reach the global object.
    static const QRegularExpression pattern(
        QStringLiteral("^(export\\s+)?(var|let|const|function|class)(\\s+)([\\p{L}_$][\\p{L}\\p{N}_$]*)?"));
    return pattern;
}

struct Prepared
{
    QString script;
    QHash<QString, int> declarationLines;
};

// Keeps every line and column where it was, so that the engine's line numbers stay right.
Prepared prepare(const QString &script)
{
    Prepared prepared;
    QStringList lines = script.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString &line = lines[i];
        const QRegularExpressionMatch match = declarationPattern().match(line);
        if (!match.hasMatch())
            continue;
        // export is blanked with as many spaces and let or const becomes var padded to the same
        // length, so every column stays put: "export const ok = {}" becomes "       var   ok =
        // {}".
        if (match.capturedLength(1) > 0)
            line.replace(0, match.capturedLength(1), QString(match.capturedLength(1), QLatin1Char(' ')));
        const QString keyword = match.captured(2);
        // Top-level let and const would not become properties of the global object, which is where
        // loadFromString looks for names.
        if (keyword == QLatin1String("let") || keyword == QLatin1String("const"))
            line.replace(match.capturedStart(2), keyword.size(),
                         QStringLiteral("var").leftJustified(keyword.size(), QLatin1Char(' ')));
        const QString name = match.captured(4);
        // The first declaration of a name wins; lines are counted from 1 to match the engine's
        // messages.
        if (!name.isEmpty() && !prepared.declarationLines.contains(name))
            prepared.declarationLines.insert(name, i + 1);
    }
    prepared.script = lines.join(QLatin1Char('\n'));
    return prepared;
}

bool isPlainObject(const QJSValue &value)
{
    // Every object kind other than an object literal is refused, so only those count as names.
    return value.isObject() && !value.isArray() && !value.isCallable() && !value.isRegExp()
           && !value.isDate() && !value.isError() && !value.isQObject() && !value.isVariant()
           && !value.isQMetaObject();
}

QString describe(const QJSValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("undefined (is it used before it is defined?)");
    if (value.isNull())
        return QStringLiteral("null");
    if (value.isArray())
        return QStringLiteral("an array");
    if (value.isCallable())
        return QStringLiteral("a function");
    if (value.isDate())
        return QStringLiteral("a date");
    return QStringLiteral("an unsupported value");
}

class NameBuilder
{
public:
    explicit NameBuilder(const QString &variable)
        : m_variable(variable)
    {
    }

    FunctionCallResult<ObjectName> build(const QJSValue &object, int depth)
    {
        // Names used twice at every level would otherwise grow beyond any memory.
        if (++m_objects > ObjectMap::MaximumResolvedProperties)
            return FunctionCallResult<ObjectName>::failure(
                QStringLiteral("'%1' spells out to more than %2 properties")
                    .arg(m_variable)
                    .arg(ObjectMap::MaximumResolvedProperties));
        if (depth > ObjectName::MaximumNesting)
            return FunctionCallResult<ObjectName>::failure(
                QStringLiteral("'%1' nests names more than %2 deep; does a name contain itself?")
                    .arg(m_variable)
                    .arg(ObjectName::MaximumNesting));
        ObjectName name;
        QJSValueIterator it(object);
        while (it.hasNext()) {
            it.next();
            if (++m_objects > ObjectMap::MaximumResolvedProperties)
                return FunctionCallResult<ObjectName>::failure(
                    QStringLiteral("'%1' spells out to more than %2 properties")
                        .arg(m_variable)
                        .arg(ObjectMap::MaximumResolvedProperties));
            const QString key = it.name();
            const QJSValue value = it.value();
            if (value.isString()) {
                name.setProperty(ObjectName::Property::text(key, value.toString()));
            } else if (value.isNumber()) {
                name.setProperty(ObjectName::Property::text(key, value.toString()));
            } else if (value.isBool()) {
                // Booleans are spelled out as true or false; numbers use the engine's own text.
                name.setProperty(ObjectName::Property::text(key, value.toBool() ? QStringLiteral("true") : QStringLiteral("false")));
            } else if (value.isRegExp()) {
                QString pattern = value.property(QStringLiteral("source")).toString();
                // Only the i flag is kept, as an inline (?i) before the source.
                if (value.property(QStringLiteral("flags")).toString().contains(QLatin1Char('i')))
                    pattern.prepend(QLatin1String("(?i)"));
                name.setProperty(ObjectName::Property::text(key, pattern, ObjectName::MatchMode::RegularExpression));
            } else if (isPlainObject(value)) {
                FunctionCallResult<ObjectName> nested = build(value, depth + 1);
                if (nested.failed())
                    return nested;
                name.setProperty(ObjectName::Property::name(key, nested.value()));
            } else {
                return FunctionCallResult<ObjectName>::failure(
                    QStringLiteral("property '%1' of '%2' is %3; a name takes texts, numbers, booleans, regular expressions and names")
                        .arg(key, m_variable, describe(value)));
            }
        }
        // An empty object fails at any level, nested ones included.
        if (name.isEmpty())
            return FunctionCallResult<ObjectName>::failure(
                QStringLiteral("'%1' holds an object without properties, which names nothing").arg(m_variable));
        return name;
    }

private:
    QString m_variable;
    int m_objects = 0;
};

// The maps loading now, for interruptAll(); once it was called every load fails at once.
std::mutex s_loadingMutex;
std::vector<ScriptedObjectMap *> s_loading;
// Nothing in this file resets it, so after interruptAll() every later load fails as soon as it
// starts.
bool s_allInterrupted = false;

} // namespace

bool ScriptedObjectMap::fail(const QString &message, QString *errorText)
{
    // Keeps the message as the error string and hands it to the caller only when errorText is
    // given; answering false lets callers write return fail(...).
    m_errorString = message;
    if (errorText)
        *errorText = message;
    return false;
}

bool ScriptedObjectMap::loadFromFile(const QString &fileName, QString *errorText)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return fail(QStringLiteral("%1: no such file").arg(fileName), errorText);
    // A pipe or device would block the load or never end.
    if (!info.isFile())
        return fail(QStringLiteral("%1: not a regular file").arg(fileName), errorText);
    if (info.size() > MaximumFileSize)
        return fail(QStringLiteral("%1: larger than %2 bytes").arg(fileName).arg(MaximumFileSize), errorText);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(fileName, file.errorString()), errorText);
    QString text = QString::fromUtf8(file.readAll());
    // A UTF-8 byte order mark decodes to U+FEFF and would otherwise be the first character the
    // engine sees.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return loadFromString(text, fileName, errorText);
}

void ScriptedObjectMap::interrupt()
{
    // The lock orders this with evaluate(), which sets and clears m_runningEngine; a request while
    // nothing runs only sets the flag, and evaluate() clears that flag when it starts.
    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_interruptRequested = true;
    if (m_runningEngine)
        m_runningEngine->setInterrupted(true);
}

void ScriptedObjectMap::interruptAll()
{
    std::lock_guard<std::mutex> lock(s_loadingMutex);
    // Set under the list lock, so a map that registers afterwards sees it and interrupts itself.
    s_allInterrupted = true;
    for (ScriptedObjectMap *map : s_loading)
        map->interrupt();
}

bool ScriptedObjectMap::isLoading() const
{
    std::lock_guard<std::mutex> lock(m_engineMutex);
    return m_runningEngine != nullptr;
}

bool ScriptedObjectMap::evaluate(QJSEngine &engine, const QString &script, const QString &fileName, QString *errorText)
{
    {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        // Published before evaluation so that interrupt() from another thread can reach this
        // engine.
        m_runningEngine = &engine;
        m_interruptRequested = false;
    }
    {
        std::lock_guard<std::mutex> lock(s_loadingMutex);
        // Registered under the lock that interruptAll() holds, so no map slips between setting the
        // flag and walking the list.
        s_loading.push_back(this);
        if (s_allInterrupted)
            interrupt();
    }

    std::mutex doneMutex;
    std::condition_variable doneCondition;
    bool done = false;
    bool timedOut = false;
    // The watchdog waits up to m_timeoutMs for done; when time runs out first it interrupts the
    // engine, which ends the evaluation early.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!doneCondition.wait_for(lock, std::chrono::milliseconds(m_timeoutMs), [&] { return done; })) {
            timedOut = true;
            engine.setInterrupted(true);
        }
    });

    const QJSValue result = engine.evaluate(script, fileName, 1);
    {
        // done is set under the watchdog's mutex so the wait cannot miss it, and the join makes
        // timedOut final before it is read below.
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
    }
    doneCondition.notify_one();
    watchdog.join();
    {
        std::lock_guard<std::mutex> lock(s_loadingMutex);
        s_loading.erase(std::find(s_loading.begin(), s_loading.end(), this));
    }

    bool interrupted = false;
    {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        m_runningEngine = nullptr;
        interrupted = m_interruptRequested;
    }

    // A timeout is reported first, since the watchdog's interruption also leaves an error result
    // that would otherwise read as a script error.
    if (timedOut)
        return fail(QStringLiteral("%1: stopped after %2 ms; does it loop without end?").arg(fileName).arg(m_timeoutMs), errorText);
    if (interrupted)
        return fail(QStringLiteral("%1: loading was interrupted").arg(fileName), errorText);
    // lineNumber is used only when positive; otherwise the message carries no line.
    if (result.isError()) {
        const QJSValue line = result.property(QStringLiteral("lineNumber"));
        if (line.isNumber() && line.toInt() > 0)
            return fail(QStringLiteral("%1:%2: %3").arg(fileName).arg(line.toInt()).arg(result.toString()), errorText);
        return fail(QStringLiteral("%1: %2").arg(fileName, result.toString()), errorText);
    }
    // Throwing something other than an Error object, like throw "x", gives no error result, but
    // the appended marker assignment never runs, which is how that case is told apart.
    if (!engine.globalObject().property(FinishedMarker).toBool())
        return fail(QStringLiteral("%1: uncaught exception: %2").arg(fileName, result.toString()), errorText);
    return true;
}

bool ScriptedObjectMap::loadFromString(const QString &script, const QString &fileName, QString *errorText)
{
    const Prepared prepared = prepare(script);
    QJSEngine engine;
    // console.log while writing names.js must not break it.
    engine.installExtensions(QJSEngine::ConsoleExtension);

    QSet<QString> builtIns;
    // Globals present before the script runs are built-ins, console included once installed, and
    // are never taken as names.
    for (QJSValueIterator it(engine.globalObject()); it.hasNext();) {
        it.next();
        builtIns.insert(it.name());
    }
    // The newline ends any trailing line comment and the semicolon any unterminated statement, so
    // the marker assignment runs right after the script's last statement.
    const QString text = prepared.script + QStringLiteral("\n;this.%1 = true;\n").arg(FinishedMarker);
    if (!evaluate(engine, text, fileName, errorText))
        return false;

    QMap<QString, ObjectName> names;
    QMap<QString, QString> realNames;
    for (QJSValueIterator it(engine.globalObject()); it.hasNext();) {
        it.next();
        // Besides built-ins and the marker, values that are no plain object and variables that are
        // no identifier are skipped below.
        const QString variable = it.name();
        // Only variables can be written in a script; this["a b"] = {...} is no name.
        if (builtIns.contains(variable) || variable == FinishedMarker || !isPlainObject(it.value())
            || symbolicNameForToken(variable) != variable)
            continue;
        const QString where = prepared.declarationLines.contains(variable)
                                  ? QStringLiteral("%1:%2").arg(fileName).arg(prepared.declarationLines.value(variable))
                                  : fileName;
        FunctionCallResult<ObjectName> name = NameBuilder(variable).build(it.value(), 0);
        if (name.failed())
            return fail(QStringLiteral("%1: %2").arg(where, name.errorText()), errorText);
        const QString canonical = name.value().toString();
        // Keys the canonical text cannot hold (blanks, quotes) must not slip through.
        const FunctionCallResult<ObjectName> reread = ObjectName::parse(canonical);
        if (reread.failed() || reread.value() != name.value())
            return fail(QStringLiteral("%1: '%2' cannot be written as a real name%3")
                            .arg(where, variable, reread.failed() ? QStringLiteral(": ") + reread.errorText() : QString()),
                        errorText);
        names.insert(variable, name.value());
        realNames.insert(variable, canonical);
    }

    // Committed only here, so a failed load leaves the previously loaded names in place.
    m_names = names;
    m_realNames = realNames;
    m_fileName = fileName;
    m_errorString.clear();
    return true;
}

QString ScriptedObjectMap::globalScript(const QString &script)
{
    // Applies the same declaration rewrite as loading, keeping every line and column.
    return prepare(script).script;
}

QString ScriptedObjectMap::symbolicNameForToken(const QString &token)
{
    static const QRegularExpression identifier(QStringLiteral("^[\\p{L}_$][\\p{L}\\p{N}_$]*$"));
    // " names.okButton" and ":okButton" both give "okButton"; whatever is no identifier after
    // stripping, like "a b", gives an empty string.
    QString name = token.trimmed();
    if (name.startsWith(QLatin1String("names.")))
        name.remove(0, 6);
    else if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return identifier.match(name).hasMatch() ? name : QString();
}

QString ScriptedObjectMap::getScriptedRealName(const QString &symbolicName) const
{
    // Empty when the token is no identifier or no variable of that name was loaded.
    return m_realNames.value(symbolicNameForToken(symbolicName));
}

FunctionCallResult<ObjectName> ScriptedObjectMap::resolveReferences(const ObjectName &name, int depth) const
{
    if (depth > ObjectName::MaximumNesting)
        return FunctionCallResult<ObjectName>::failure(QStringLiteral("nested too deep"));
    ObjectName resolved = name;
    for (const ObjectName::Property &property : name.properties()) {
        if (property.kind() == ObjectName::ValueKind::SymbolicName) {
            // A symbolic reference is replaced by the whole name it stands for; a reference to an
            // unknown variable stays as it was.
            const auto it = m_names.constFind(symbolicNameForToken(property.value()));
            if (it != m_names.constEnd())
                resolved.setProperty(ObjectName::Property::name(property.key(), it.value()));
        } else if (property.kind() == ObjectName::ValueKind::Name && property.nestedName()) {
            FunctionCallResult<ObjectName> nested = resolveReferences(*property.nestedName(), depth + 1);
            if (nested.failed())
                return nested;
            resolved.setProperty(ObjectName::Property::name(property.key(), nested.value()));
        }
    }
    return resolved;
}

QString ScriptedObjectMap::getSymbolicName(const QString &realName) const
{
    const FunctionCallResult<ObjectName> parsed = ObjectName::parse(realName.trimmed());
    if (parsed.failed())
        return QString();
    const FunctionCallResult<ObjectName> resolved = resolveReferences(parsed.value(), 0);
    if (resolved.failed())
        return QString();
    // Comparison is on canonical text after expanding references, so a real name that refers to
    // another by symbolic name still matches; the search runs in key order, so when two variables
    // hold the same text the alphabetically first is returned.
    const QString wanted = resolved.value().toString();
    for (auto it = m_realNames.cbegin(); it != m_realNames.cend(); ++it) {
        if (it.value() == wanted)
            return it.key();
    }
    return QString();
}

QString ScriptedObjectMap::loadLegacyRepresentation() const
{
    QString text;
    for (auto it = m_realNames.cbegin(); it != m_realNames.cend(); ++it)
        text += objectMapSymbolicName(it.key()) + QLatin1Char('\t') + it.value() + QLatin1Char('\n');
    return text;
}

} // namespace Pravik
