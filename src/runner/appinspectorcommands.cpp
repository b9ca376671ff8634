// The inspector's commands about objects and names: picking, listing, reading properties,
// highlighting and translating names.

#include "runner/appinspector.h"

#include "interpreter/scriptedobjectmap.h"
#include "objectmodel/class.h"
#include "objectmodel/inspector.h"
#include "objectmodel/method.h"
#include "objectmodel/object.h"
#include "objectmodel/objectmap.h"
#include "objectmodel/property.h"
#include "runner/inspectorcommandline.h"
#include "runner/spyobjectrecords.h"

#include <QSet>

namespace Pravik {

namespace {

// A property path split at its dots; a dot after a backslash belongs to the name.
QStringList splitPropertyPath(const QString &path)
{
    // Walks the path once, building each step in step. For example, "a.b\.c" gives ["a", "b.c"]:
    // the backslash-dot pair adds a literal dot to the step and skips past the dot, so it does not
    // split there.
    QStringList steps;
    QString step;
    for (int i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // Only a backslash directly before a dot is an escape. Any other backslash, including one
        // at the very end, is kept as an ordinary character.
        if (c == QLatin1Char('\\') && i + 1 < path.size() && path.at(i + 1) == QLatin1Char('.')) {
            step += QLatin1Char('.');
            ++i;
        } else if (c == QLatin1Char('.')) {
            // Leading or consecutive dots produce empty steps. They are kept in the list, not
            // dropped.
            steps.append(step);
            step.clear();
        } else {
            step += c;
        }
    }
    // The last step is appended after the loop. So an empty path yields one empty step, and "a."
    // yields ["a", ""].
    steps.append(step);
    return steps;
}

// Wraps the text in double quotes without escaping anything inside it. It frames object names and
// paths in the @start and @end markers.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

void AppInspector::commandPick(const QString &, const QStringList &)
{
    // Picking sends blockGUI and then spyGUI. endPicking undoes them in the reverse order. send
    // takes no failure flag, so neither result is checked here.
    m_session.connections().send(currentAppId(), QStringLiteral("blockGUI"), {true});
    m_session.connections().send(currentAppId(), QStringLiteral("spyGUI"), {true});
}

void AppInspector::commandCancelPick(const QString &, const QStringList &)
{
    // Ending a pick is shared with endPicking, so this command and any other caller turn spying
    // and blocking off the same way.
    endPicking();
}

void AppInspector::endPicking()
{
    // spyGUI is turned off before blockGUI, the mirror of the order in commandPick.
    m_session.connections().send(currentAppId(), QStringLiteral("spyGUI"), {false});
    m_session.connections().send(currentAppId(), QStringLiteral("blockGUI"), {false});
}

void AppInspector::commandQuit(const QString &, const QStringList &)
{
    // Uses the default exit code 0 of stopInspecting.
    stopInspecting();
}

void AppInspector::commandList(const QString &, const QStringList &arguments)
{
    // The first argument selects which listing to produce; the remaining arguments are passed on
    // to it.
    if (arguments.isEmpty()) {
        writeError(QStringLiteral("Error list: too few arguments"));
        return;
    }
    const QString what = arguments.first();
    // value(1) gives an empty name when it is missing, so a bare "list objects" asks the AUT about
    // the empty name. "properties" gets all remaining arguments, so it can take an optional
    // property path.
    if (what == QLatin1String("objects"))
        listObjects(arguments.value(1));
    else if (what == QLatin1String("properties"))
        listProperties(arguments.mid(1));
    else if (what == QLatin1String("methods"))
        listMethods(arguments.value(1));
    else
        writeError(QStringLiteral("Error list: unknown option %1").arg(what));
}

void AppInspector::listObjects(const QString &name)
{
    bool failed = false;
    // spyObjects is expected to answer with a byte array of encoded records. A failed call or any
    // other answer type becomes a failure, so both cases share one error message below.
    const QVariant answer = m_session.connections().call(currentAppId(), QStringLiteral("spyObjects"), {name}, &failed);
    const FunctionCallResult<QVector<SpyObjectRecord>> records =
        !failed && answer.type() == QVariant::ByteArray
            ? readSpyObjectRecords(answer.toByteArray())
            : FunctionCallResult<QVector<SpyObjectRecord>>::failure(QStringLiteral("no child list"));
    if (records.failed()) {
        writeError(QStringLiteral("Error list objects: Could not list children for object '%1'").arg(name));
        return;
    }
    // The H/h flag is written only for controllers that declared HighlightObject through
    // setIDECapabilities.
    const bool highlight = hasCapability("HighlightObject");
    writeReply(QStringLiteral("@startobj ") + quoted(name));
    for (const SpyObjectRecord &child : records.value()) {
        // Children whose names match a spy filter are left out entirely, while the start and end
        // markers still frame the list.
        if (filterListMatch(m_spyFilters, child.name))
            continue;
        // Flags example: a highlightable child that has children gives "H+". Without the
        // capability the flag is only "+" or "-".
        QString flags;
        if (highlight)
            flags += child.highlightable ? QLatin1Char('H') : QLatin1Char('h');
        flags += child.hasChildren ? QLatin1Char('+') : QLatin1Char('-');
        QString shownName = escapeInspectorText(child.name);
        // Dots are escaped with a backslash after escapeInspectorText runs. This is the same
        // escape that splitPropertyPath undoes for property paths.
        shownName.replace(QLatin1Char('.'), QLatin1String("\\."));
        writeReply(shownName + QLatin1Char('\t') + flags);
    }
    writeReply(QStringLiteral("@end ") + quoted(name));
}

bool AppInspector::writePropertyLines(const SharedPtr<Object> &object, const QString &prefix)
{
    QStringList names;
    QStringList types;
    QSet<QString> seen;
    // Walks from the object's class up through its superclasses. Because seen keeps the first name
    // met, a subclass's property hides a base class property with the same name.
    for (const Class *cls = object->objectClass(); cls; cls = cls->super()) {
        for (const Property *property : cls->properties()) {
            // Static properties and filtered names are skipped before the AUT is asked. This keeps
            // names and types aligned index by index with the values in the answer.
            if (property->isStatic() || seen.contains(property->name())
                || filterListMatch(m_spyFilters, property->name()))
                continue;
            seen.insert(property->name());
            names.append(property->name());
            types.append(property->type().name);
        }
    }
    bool failed = false;
    // With no names the AUT is not called at all. An empty list stands in for the answer; it
    // passes the check below and writes no lines.
    const QVariant answer =
        names.isEmpty() ? QVariant(QVariantList())
                        : m_session.connections().call(currentAppId(), QStringLiteral("spyPropertyValues"), {object->id(), names}, &failed);
    const QVariantList values = answer.toList();
    // The answer must be a list with exactly one entry per requested name. Otherwise nothing is
    // written for this object and the caller gets false.
    if (failed || answer.type() != QVariant::List || values.size() != names.size()) {
        writeError(QStringLiteral("Error list properties: Could not read the properties of '%1'").arg(prefix));
        return false;
    }
    for (int i = 0; i < names.size(); ++i) {
        // Each value travels as [text] or, for a null value, as an empty list.
        const QVariantList value = values.at(i).toList();
        // A null value is reported as an error line, but the loop goes on so the remaining
        // properties are still listed.
        if (value.isEmpty()) {
            writeError(QStringLiteral("Error listProperty: Null property value '%1'").arg(names.at(i)));
            continue;
        }
        // Example line: "width=120\tint". The value is escaped, and the type comes from the
        // property's declaration.
        writeReply(QStringLiteral("%1=%2\t%3").arg(names.at(i), escapeInspectorText(value.first().toString()), types.at(i)));
    }
    return true;
}

void AppInspector::listProperties(const QStringList &arguments)
{
    const QString name = arguments.value(0);
    // The object is resolved before any marker is written, so a missing object produces only an
    // error line.
    SharedPtr<Object> object = findObject(name);
    if (!object) {
        writeError(QStringLiteral("Error list properties: No such object '%1'").arg(name));
        return;
    }
    // Without a path, all properties of the object are listed between the markers.
    if (arguments.size() < 2) {
        writeReply(QStringLiteral("@startprop ") + quoted(name));
        writePropertyLines(object, name);
        writeReply(QStringLiteral("@end ") + quoted(name));
        return;
    }
    const QString path = arguments.at(1);
    // Each step must be a property found on the current object's class and must give a non-null
    // value. The object is then replaced by that value for the next step. For example,
    // "geometry.width" reads geometry, then the width of the result.
    for (const QString &step : splitPropertyPath(path)) {
        if (!object->objectClass() || !object->objectClass()->findProperty(step)) {
            writeError(QStringLiteral("Error list properties: No such property '%1'").arg(path));
            return;
        }
        object = object->property(step);
        if (!object || object->isNull()) {
            writeError(QStringLiteral("Error list properties: Null property value '%1'").arg(path));
            return;
        }
    }
    // Both the name and the path, escapes and all, are quoted in the markers exactly as given.
    writeReply(QStringLiteral("@startprop %1 %2").arg(quoted(name), quoted(path)));
    // A plain value (a number, a text) has no properties of its own: it is its one line.
    if (object->objectClass() && object->objectClass()->properties().isEmpty() && !object->objectClass()->super())
        writeReply(QStringLiteral("%1=%2\t%3").arg(path, escapeInspectorText(object->toString()), object->className()));
    else
        writePropertyLines(object, path);
    writeReply(QStringLiteral("@end %1 %2").arg(quoted(name), quoted(path)));
}

void AppInspector::listMethods(const QString &name)
{
    const SharedPtr<Object> object = findObject(name);
    if (!object) {
        writeError(QStringLiteral("Error list methods: No such object '%1'").arg(name));
        return;
    }
    // The extended form is written only for controllers that declared InspectorExtendedMethodList.
    const bool extended = hasCapability("InspectorExtendedMethodList");
    writeReply(QStringLiteral("@startmeth ") + quoted(name));
    QSet<QString> written;
    // Walks the class chain as writePropertyLines does. Here duplicates are judged by the full
    // written text (static prefix plus signature), so overloads with different signatures are all
    // listed.
    for (const Class *cls = object->objectClass(); cls; cls = cls->super()) {
        for (const Method *method : cls->methods()) {
            // Methods are filtered by their qualified name, whereas properties are filtered by
            // their plain name.
            if (filterListMatch(m_spyFilters, method->qualifiedName()))
                continue;
            const QString text =
                (method->isStatic() ? QStringLiteral("static ") : QString()) + method->toString();
            if (written.contains(text))
                continue;
            written.insert(text);
            // The extended form adds the class that declares the method.
            writeReply(extended ? text + QLatin1Char('\t') + cls->qualifiedName() : text);
        }
    }
    writeReply(QStringLiteral("@end ") + quoted(name));
}

void AppInspector::commandFilter(const QString &, const QStringList &arguments)
{
    const QString option = arguments.value(0);
    // "reload" is the only option this command accepts.
    if (option != QLatin1String("reload")) {
        writeError(QStringLiteral("Error filter: unknown option %1").arg(option));
        return;
    }
    QString error;
    // The filters are replaced even when loadSpyFilters sets an error. In that case only a warning
    // line is written.
    m_spyFilters = loadSpyFilters(&error);
    if (!error.isEmpty())
        writeError(QStringLiteral("Warning: spy filters not loaded: ") + error);
}

void AppInspector::commandRetrieve(const QString &, const QStringList &arguments)
{
    // Needs the object name plus at least one property name.
    if (arguments.size() < 2) {
        writeError(QStringLiteral("Error retrieve: expected 2 or more arguments"));
        return;
    }
    const SharedPtr<Object> object = findObject(arguments.first());
    // The markers are written even when the object is missing, so the controller always gets a
    // framed answer.
    writeReply(QStringLiteral("@startretrieve"));
    if (!object) {
        writeError(QStringLiteral("Error retrieve: No such object '%1'").arg(arguments.first()));
    } else {
        for (const QString &propertyName : arguments.mid(1)) {
            // Each property is looked up with findProperty on the object's class. An unknown
            // property gives a warning, and the rest are still retrieved.
            const Property *property = object->objectClass() ? object->objectClass()->findProperty(propertyName) : nullptr;
            if (!property) {
                writeError(QStringLiteral("Warning retrieve: No property '%1' in type '%2'")
                               .arg(propertyName, object->className()));
                continue;
            }
            const SharedPtr<Object> value = object->property(propertyName);
            // A missing or null value is written as empty text, still followed by the declared
            // type.
            const QString text = value && !value->isNull() ? value->toString() : QString();
            writeReply(QStringLiteral("%1=%2\t%3\n").arg(propertyName, escapeInspectorText(text), property->type().name));
        }
    }
    writeReply(QStringLiteral("@endretrieve"));
}

void AppInspector::commandClearHighlight(const QString &, const QStringList &)
{
    m_session.connections().send(currentAppId(), QStringLiteral("clearHighlight"), {});
}

void AppInspector::commandHighlightObject(const QString &command, const QStringList &arguments)
{
    // Exactly one object name is accepted.
    if (arguments.size() != 1) {
        writeError(QStringLiteral("Error select: needs one argument"));
        return;
    }
    const SharedPtr<Object> object = findObject(arguments.first());
    if (!object) {
        fail(command, QStringLiteral("Object '") + arguments.first() + QStringLiteral("' Not Found"));
        return;
    }
    bool failed = false;
    // The hook is given the object's id. A non-empty text answer counts as success and is passed
    // back as the detail.
    const QVariant answer = m_session.connections().call(currentAppId(), QStringLiteral("highlightObject"), {object->id()}, &failed);
    if (failed) {
        fail(command, QStringLiteral("Communication error"));
        return;
    }
    if (answer.isValid() && !answer.toString().isEmpty()) {
        pass(command, answer.toString());
        return;
    }
    // The hook refuses with its reason as the last error.
    bool noReason = false;
    // An invalid or empty answer means the AUT refused. Its last error then gives the reason, with
    // a generic message when that call fails or returns nothing.
    const QString reason = m_session.connections().call(currentAppId(), QStringLiteral("getLastError"), {}, &noReason).toString();
    fail(command, noReason || reason.isEmpty() ? QStringLiteral("Object '%1' cannot be highlighted").arg(arguments.first())
                                               : reason);
}

void AppInspector::commandConvertName(const QString &, const QStringList &arguments)
{
    if (arguments.size() != 2) {
        writeError(QStringLiteral("Error convertName: expected 2 arguments"));
        return;
    }
    // The second argument is read with toInt, so a non-numeric value becomes 0.
    const QString converted = m_session.objectLookup().convertObjectName(currentAppId(), arguments.at(0), arguments.at(1).toInt());
    writeReply(QStringLiteral("@converted: ") + escapeInspectorText(converted));
}

void AppInspector::commandCheckNames(const QString &, const QStringList &arguments)
{
    QString found;
    // Writes one digit per name in argument order: "1" when the name finds an object, "0"
    // otherwise. For example, three names of which the second is missing give "101"; no arguments
    // give an empty result.
    for (const QString &name : arguments)
        found += findObject(name) ? QLatin1Char('1') : QLatin1Char('0');
    writeReply(QStringLiteral("@checked: ") + found);
}

void AppInspector::commandSymbolicName(const QString &, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        writeError(QStringLiteral("Error symbolicName: expected 1 argument"));
        return;
    }
    const QString realName = arguments.first();
    QString symbolic;
    // The scripted object map is used only when the process settings choose it. When it is absent,
    // the symbolic name stays empty.
    if (m_session.processSettings().useScriptedObjectMap) {
        if (ScriptedObjectMap *scripted = m_session.objectMaps().scriptedObjectMap())
            symbolic = scripted->getSymbolicName(realName);
    } else {
        symbolic = m_session.objectMaps().objectMap()->symbolicName(realName);
    }
    // The reply is always written, even with an empty symbolic name, and it echoes the real name
    // as given.
    writeReply(QStringLiteral("@symbolicnamestart"));
    writeReply(QStringLiteral("symbolicname: ") + escapeInspectorText(symbolic));
    writeReply(QStringLiteral("realname: ") + escapeInspectorText(realName));
    writeReply(QStringLiteral("@end"));
}

void AppInspector::commandScriptedRealName(const QString &, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        writeError(QStringLiteral("Error scriptedRealName: expected 1 argument"));
        return;
    }
    ScriptedObjectMap *scripted = m_session.objectMaps().scriptedObjectMap();
    // Without a scripted object map the reply carries an empty name.
    const QString realName = scripted ? scripted->getScriptedRealName(arguments.first()) : QString();
    writeReply(QStringLiteral("@scriptedrealname: ") + escapeInspectorText(realName));
}

void AppInspector::commandParent(const QString &command, const QStringList &arguments)
{
    if (arguments.size() != 1) {
        writeError(QStringLiteral("Error parent: expected 1 argument"));
        return;
    }
    const SharedPtr<Object> object = findObject(arguments.first());
    if (!object) {
        fail(command, QStringLiteral("Object '") + arguments.first() + QStringLiteral("' not Found"));
        return;
    }
    const SharedPtr<Object> parent = object->parent();
    // A missing or null parent still passes, with just a tab: an empty name and no flag.
    if (!parent || parent->isNull()) {
        pass(command, QStringLiteral("\t"));
        return;
    }
    // Reply example: the parent's escaped real name, a tab, then "H" or "h" only if the controller
    // declared HighlightObject.
    const QString flag = hasCapability("HighlightObject") ? highlightFlag(parent) : QString();
    pass(command, escapeInspectorText(realNameOf(parent)) + QLatin1Char('\t') + flag);
}

void AppInspector::commandReloadObjectMap(const QString &, const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        writeError(QStringLiteral("Error reloadObjectMap: expected zero arguments"));
        return;
    }
    // Reloads from the configured object map file name. No reply line is written.
    m_session.objectMaps().loadObjectMap(m_session.configuration().objectMapFileName);
}

void AppInspector::commandInspecting(const QString &, const QStringList &arguments)
{
    bool isNumber = false;
    // The argument must parse as an integer. Any non-zero value turns inspecting on, and 0 turns
    // it off.
    const int value = arguments.value(0).toInt(&isNumber);
    if (arguments.size() != 1 || !isNumber) {
        writeError(QStringLiteral("Error inspecting: expects a boolean argument"));
        return;
    }
    m_session.connections().send(currentAppId(), QStringLiteral("inspecting"), {value != 0});
}

void AppInspector::commandSetIDECapabilities(const QString &, const QStringList &arguments)
{
    if (arguments.isEmpty()) {
        writeError(QStringLiteral("Error setIDECapabilities: expected at least one argument"));
        return;
    }
    // The set is replaced, not extended. Unknown names are dropped silently, so a list of only
    // unknown names leaves no capabilities.
    m_ideCapabilities.clear();
    for (const QString &name : arguments) {
        if (knownIdeCapabilities().contains(name))
            m_ideCapabilities.insert(name);
    }
}

} // namespace Pravik
