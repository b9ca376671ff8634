/*
 * Turns recorded EventData into the body of a test script, in JavaScript or, through pythonLine,
 * in Python. recordEvent picks the application context, and recordUserEvent turns each user event
 * into one line, resolving objects through the object maps. Consecutive typing into the same
 * object is merged into a single line, and gestures are collected as XML for saveGestures.
 * script() joins a header, the recorded lines and a footer. The header depends on state gathered
 * while recording: the main application, the variables, test data and the use of scripted names.
 * It should therefore be built after the events have been recorded.
 */
#include "interpreter/eventrecorder.h"

#include "interpreter/scriptedobjectmap.h"
#include "interpreter/symbolicnames.h"
#include "objectmodel/eventdata.h"
#include "objectmodel/objectmap.h"
#include "objectmodel/objectname.h"
#include "shared/filereplacement.h"

#include <QDir>

namespace Pravik {

namespace {

// Every recorded line is indented once, as the body of main in both languages.
const QLatin1String Indent("    ");
constexpr int MaximumGestureNameLength = 64;

// Qt::MouseButton of "left", "right", "middle" (left when empty); -1 for anything else.
int mouseButtonValue(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String("left"))
        return 1;
    if (name == QLatin1String("right"))
        return 2;
    if (name == QLatin1String("middle"))
        return 4;
    return -1;
}

// Qt::KeyboardModifiers of "Shift+Control"; -1 when a part names no modifier.
int modifierValue(const QString &names)
{
    int value = 0;
    for (const QString &name : names.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("Shift"))
            value |= 0x02000000;
        else if (name == QLatin1String("Control") || name == QLatin1String("Ctrl"))
            value |= 0x04000000;
        else if (name == QLatin1String("Alt"))
            value |= 0x08000000;
        else if (name == QLatin1String("Meta"))
            value |= 0x10000000;
        else
            return -1;
    }
    return value;
}

QString xmlAttribute(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

QString EventRecorder::quote(const QString &text)
{
    QString literal = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': literal += QLatin1String("\\\""); break;
        case '\\': literal += QLatin1String("\\\\"); break;
        case '\n': literal += QLatin1String("\\n"); break;
        case '\r': literal += QLatin1String("\\r"); break;
        case '\t': literal += QLatin1String("\\t"); break;
        default:
            // Control characters and the two Unicode line separators would end a line.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    return literal + QLatin1Char('"');
}

QString EventRecorder::safeGestureName(const QString &name)
{
    QString safe;
    for (const QChar c : name) {
        // The length check comes before the append, so the result never exceeds the limit.
        if (safe.size() >= MaximumGestureNameLength)
            break;
        // Non-ASCII letters become '_' too, so "Swipe left!" becomes "Swipe_left_".
        const bool allowed = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') || c == QLatin1Char('-');
        safe.append(allowed ? c : QLatin1Char('_'));
    }
    // A leading '-' would read as an option to command-line tools.
    while (safe.startsWith(QLatin1Char('-')))
        safe[0] = QLatin1Char('_');
    if (safe.isEmpty() || safe.count(QLatin1Char('_')) == safe.size())
        return QStringLiteral("gesture");
    return safe;
}

QString EventRecorder::gestureFileContent(const QString &data)
{
    return QStringLiteral("<gestures version='1.0'>\n") + data + QStringLiteral("</gestures>\n");
}

void EventRecorder::setApplicationName(int applicationId, const QString &name)
{
    Application &app = application(applicationId);
    app.name = name;
}

// Looking up an id for the first time creates a default entry. The reference points into the hash,
// so it is valid only until the hash changes.
EventRecorder::Application &EventRecorder::application(int applicationId)
{
    auto it = m_applications.find(applicationId);
    if (it != m_applications.end())
        return it.value();
    Application app;
    m_applications.insert(applicationId, app);
    return m_applications[applicationId];
}

// Duplicates are dropped and the first order is kept, so each file is copied once in the header.
void EventRecorder::addTestData(const QString &name)
{
    if (!m_testData.contains(name))
        m_testData.append(name);
}

// Only the recording state is reset; the language choice and the object maps set on the recorder
// stay as they are.
void EventRecorder::clear()
{
    m_applications.clear();
    m_mainApplicationId = -1;
    m_currentApplicationId = -1;
    m_testData.clear();
    m_lines.clear();
    m_usesScriptedNames = false;
    m_typingLine = -1;
    m_gestures.clear();
}

void EventRecorder::addLine(const QString &line)
{
    // Any new line ends the current typing run, so a later type event starts a fresh call instead
    // of extending an older one.
    m_lines.append(Indent + line);
    m_typingLine = -1;
}

// The result is either a symbolic-name expression from the scripted map, used bare, or a quoted
// string. A token starting with ':' that names a scripted entry is returned at once. A symbolic
// name known to the object map is first resolved to its real name, so that the scripted map can be
// searched by real name. Then an existing symbolic name is used, or a new one is created for a
// real name that parses.
QString EventRecorder::objectExpression(const QString &objectName)
{
    QString realName = objectName.trimmed();
    if (m_scriptedObjectMap && realName.startsWith(QLatin1Char(':'))
        && !m_scriptedObjectMap->getScriptedRealName(realName).isEmpty()) {
        m_usesScriptedNames = true;
        return ScriptedObjectMap::symbolicNameForToken(realName);
    }
    if (m_objectMap && realName.startsWith(QLatin1Char(':')) && m_objectMap->contains(realName))
        realName = m_objectMap->realName(realName);

    if (m_scriptedObjectMap) {
        const QString scripted = m_scriptedObjectMap->getSymbolicName(realName);
        if (!scripted.isEmpty()) {
            m_usesScriptedNames = true;
            return scripted;
        }
    }
    if (m_objectMap) {
        const QString symbolic = m_objectMap->symbolicName(realName);
        if (!symbolic.isEmpty())
            return quote(symbolic);
        if (ObjectName::parse(realName).succeeded()) {
            const QString symbolicName = newSymbolicName(*m_objectMap, realName);
            if (m_objectMap->add(symbolicName, realName))
                return quote(symbolicName);
        }
    }
    // The fallback quotes the text as it arrived, untrimmed.
    return quote(objectName);
}

// The variable is built from the application name, or from "application" plus the id, and gets a
// lowercase first letter and "Context"; two applications named Editor get editorContext and
// editor2Context, and id -3 gives application_3Context.
void EventRecorder::ensureVariable(int applicationId)
{
    Application &app = application(applicationId);
    if (!app.variable.isEmpty())
        return;
    QString base = identifierPart(app.name);
    if (base.isEmpty() || base.at(0).isDigit())
        // An id from the application may be negative: "-" has no place in a name.
        base = QStringLiteral("application") + QString::number(applicationId).replace(QLatin1Char('-'), QLatin1Char('_'));
    base[0] = base.at(0).toLower();
    QString variable = base + QLatin1String("Context");
    for (int n = 2;; ++n) {
        bool taken = false;
        // The application being named still has an empty variable, so it never conflicts with
        // itself in this scan.
        for (const Application &other : qAsConst(m_applications))
            taken = taken || other.variable == variable;
        if (!taken)
            break;
        variable = base + QString::number(n) + QLatin1String("Context");
    }
    app.variable = variable;
}

void EventRecorder::switchApplication(int applicationId)
{
    if (applicationId == m_currentApplicationId)
        return;
    // The first application seen becomes the main one and emits no line; a second application
    // later gives the main one a variable, which the header then declares.
    if (m_mainApplicationId == -1) {
        // The first application is started by the header.
        m_mainApplicationId = applicationId;
        m_currentApplicationId = applicationId;
        application(applicationId).started = true;
        return;
    }
    // With more than one application every context is kept in a variable.
    ensureVariable(m_mainApplicationId);
    ensureVariable(applicationId);
    Application &app = application(applicationId);
    if (!app.started) {
        // Seen without a recorded start: the application under test launched it.
        addLine(QStringLiteral("var %1 = waitForApplicationLaunch();").arg(app.variable));
        app.started = true;
    } else {
        addLine(QStringLiteral("setApplicationContext(%1);").arg(app.variable));
    }
    m_currentApplicationId = applicationId;
}

bool EventRecorder::recordEvent(const EventData &event)
{
    switch (event.type()) {
    case EventData::Type::Invalid:
        return false;
    case EventData::Type::ApplicationStarted: {
        const int id = event.applicationId();
        if (m_mainApplicationId == -1) {
            switchApplication(id);
            return true;
        }
        // A start of the main application before any line was recorded is already covered by the
        // startApplication call in the header.
        if (id == m_mainApplicationId && m_lines.isEmpty() && m_currentApplicationId == id)
            return true;
        Application &app = application(id);
        if (id != m_mainApplicationId) {
            ensureVariable(m_mainApplicationId);
            ensureVariable(id);
        }
        const QString start = QStringLiteral("startApplication(%1);").arg(quote(app.name));
        if (app.variable.isEmpty())
            addLine(start);
        else
            addLine((app.started ? QString() : QStringLiteral("var ")) + app.variable + QLatin1String(" = ") + start);
        app.started = true;
        m_currentApplicationId = id;
        return true;
    }
    case EventData::Type::UserEvent:
        switchApplication(event.applicationId());
        recordUserEvent(event);
        return true;
    }
    return false;
}

void EventRecorder::recordUserEvent(const EventData &event)
{
    const QVariantMap &arguments = event.arguments();
    const QString &name = event.eventName();
    const QString object = objectExpression(event.objectName());
    const QString waited = QStringLiteral("waitForObject(%1)").arg(object);

    if (name == QLatin1String("type")) {
        const QString text = arguments.value(QStringLiteral("text")).toString();
        if (m_typingLine >= 0 && m_typingObject == object) {
            m_typedText += text;
        } else {
            // The empty placeholder is added first and its index taken afterwards, because addLine
            // resets m_typingLine.
            addLine(QString());
            m_typingLine = m_lines.size() - 1;
            m_typingObject = object;
            m_typedText = text;
        }
        // The merged line is rewritten in place each time; typing "ab" and then "c" into the same
        // object gives type(waitForObject(...), "abc");.
        m_lines[m_typingLine] = Indent + QStringLiteral("type(%1, %2);").arg(waited, quote(m_typedText));
        return;
    }
    if (name == QLatin1String("clickButton")) {
        addLine(QStringLiteral("clickButton(%1);").arg(waited));
        return;
    }
    if (name == QLatin1String("mouseClick")) {
        const bool hasPosition = arguments.contains(QStringLiteral("x")) || arguments.contains(QStringLiteral("y"));
        bool xOk = false;
        bool yOk = false;
        // Both coordinates go through toString so that numbers and numeric strings are read alike.
        const int x = arguments.value(QStringLiteral("x")).toString().toInt(&xOk);
        const int y = arguments.value(QStringLiteral("y")).toString().toInt(&yOk);
        // A position that is no pair of whole numbers is not guessed at.
        if (hasPosition && !(xOk && yOk)) {
            recordUnknown(event);
            return;
        }
        // A clickCount of 2 gives doubleClick; any other count gives mouseClick.
        const QString function = arguments.value(QStringLiteral("clickCount")).toInt() == 2 ? QStringLiteral("doubleClick")
                                                                                          : QStringLiteral("mouseClick");
        QStringList parameters{waited};
        if (hasPosition)
            parameters << QString::number(x) << QString::number(y);
        // The script functions take the button and the modifiers as Qt's numbers, after a
        // position.
        const int button = mouseButtonValue(arguments.value(QStringLiteral("button")).toString());
        const int modifiers = modifierValue(arguments.value(QStringLiteral("modifiers")).toString());
        if (button < 0 || modifiers < 0) {
            recordUnknown(event);
            return;
        }
        // Modifiers and button are written only after a position and only when they differ from
        // the left button with no modifiers; a right click at 10, 20 gives mouseClick(w, 10, 20,
        // 0, 2).
        if (hasPosition && (button != 1 || modifiers != 0))
            parameters << QString::number(modifiers) << QString::number(button);
        addLine(QStringLiteral("%1(%2);").arg(function, parameters.join(QLatin1String(", "))));
        return;
    }
    if (name == QLatin1String("keyPress")) {
        QString key = arguments.value(QStringLiteral("key")).toString();
        const QString modifiers = arguments.value(QStringLiteral("modifiers")).toString();
        // Modifiers are put before the key, so Control and S give "Control+S".
        if (!modifiers.isEmpty())
            key = modifiers + QLatin1Char('+') + key;
        addLine(QStringLiteral("keyPress(%1, %2);").arg(waited, quote(key)));
        return;
    }
    if (name == QLatin1String("activateItem") || name == QLatin1String("clickItem")) {
        // The event name is used directly as the function name, which holds only for these two
        // names.
        addLine(QStringLiteral("%1(%2, %3);").arg(name, waited, quote(arguments.value(QStringLiteral("item")).toString())));
        return;
    }
    if (name == QLatin1String("clickTab")) {
        addLine(QStringLiteral("clickTab(%1, %2);").arg(waited, quote(arguments.value(QStringLiteral("tab")).toString())));
        return;
    }
    if (name == QLatin1String("closeWindow")) {
        addLine(QStringLiteral("closeWindow(%1);").arg(waited));
        return;
    }
    // A gesture whose points cannot be read falls through to recordUnknown, so it is still kept as
    // a comment.
    if (name == QLatin1String("gesture") && recordGesture(waited, arguments))
        return;
    recordUnknown(event);
}

bool EventRecorder::recordGesture(const QString &object, const QVariantMap &arguments)
{
    // Each point is an "x,y,time" string, and a blank entry ends the current stroke. A stroke with
    // no points is dropped.
    const QStringList points = arguments.value(QStringLiteral("points")).toStringList();
    QString strokes;
    QString stroke;
    int strokePoints = 0;
    const auto closeStroke = [&] {
        if (strokePoints > 0)
            strokes += QStringLiteral("  <stroke>\n") + stroke + QStringLiteral("  </stroke>\n");
        stroke.clear();
        strokePoints = 0;
    };
    for (const QString &point : points) {
        if (point.trimmed().isEmpty()) {
            closeStroke();
            continue;
        }
        const QStringList parts = point.split(QLatin1Char(','));
        bool ok = parts.size() == 3;
        int values[3] = {0, 0, 0};
        for (int i = 0; ok && i < 3; ++i)
            values[i] = parts.at(i).trimmed().toInt(&ok);
        // One bad point rejects the whole gesture, before any line or gesture entry has been
        // added.
        if (!ok)
            return false;
        stroke += QStringLiteral("    <point x='%1' y='%2' time='%3'/>\n").arg(values[0]).arg(values[1]).arg(values[2]);
        ++strokePoints;
    }
    closeStroke();
    if (strokes.isEmpty())
        return false;

    bool widthOk = false;
    bool heightOk = false;
    const int width = arguments.value(QStringLiteral("width")).toInt(&widthOk);
    const int height = arguments.value(QStringLiteral("height")).toInt(&heightOk);
    QString base = arguments.contains(QStringLiteral("name")) ? safeGestureName(arguments.value(QStringLiteral("name")).toString())
                                                              : QStringLiteral("gesture");
    QString name = base;
    // Clashing names get _2, _3 and so on, with the base cut so that the total stays within the
    // limit; a 64-character base becomes its first 62 characters plus _2.
    for (int n = 2; m_gestures.contains(name); ++n) {
        const QString suffix = QLatin1Char('_') + QString::number(n);
        name = base.left(MaximumGestureNameLength - suffix.size()) + suffix;
    }
    QString data = QStringLiteral(" <gesture name='%1'").arg(xmlAttribute(name));
    // The area is written only when both width and height convert to numbers.
    if (widthOk && heightOk)
        data += QStringLiteral(" areaWidth='%1' areaHeight='%2'").arg(width).arg(height);
    data += QStringLiteral(">\n") + strokes + QStringLiteral(" </gesture>\n");
    m_gestures.insert(name, data);
    addLine(QStringLiteral("gesture(%1, readGesture(%2));").arg(object, quote(name)));
    return true;
}

void EventRecorder::recordUnknown(const EventData &event)
{
    QStringList arguments;
    for (auto it = event.arguments().cbegin(); it != event.arguments().cend(); ++it)
        arguments << quote(it.key()) + QLatin1String(": ") + quote(it.value().toString());
    addLine(QStringLiteral("// Not turned into script: event %1 on %2 {%3}")
                .arg(quote(event.eventName()), quote(event.objectName()), arguments.join(QLatin1String(", "))));
}

namespace {

// A recorded line of JavaScript as Python: the lines are single statements, calls and
// assignments, whose string literals are valid in both languages.
QString pythonLine(const QString &line)
{
    int indent = 0;
    while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
        ++indent;
    QString body = line.mid(indent);
    // Only the statement forms recorded above occur here; for example "    var a = f();" becomes "
    // a = f()".
    if (body.startsWith(QLatin1String("var ")))
        body.remove(0, 4);
    if (body.startsWith(QLatin1String("//")))
        body.replace(0, 2, QLatin1String("#"));
    else if (body.endsWith(QLatin1Char(';')))
        body.chop(1);
    return line.left(indent) + body;
}

} // namespace

QString EventRecorder::scriptHeader() const
{
    if (m_python)
        return pythonHeader();
    QString header;
    // The names file is loaded only when some object expression came from the scripted map.
    if (m_usesScriptedNames)
        header += QStringLiteral("source(\"../shared/scripts/names.js\");\n\n");
    header += QStringLiteral("function main() {\n");
    // Test data is copied before the application is started.
    for (const QString &name : m_testData)
        header += Indent + QStringLiteral("testData.copy(%1);\n").arg(quote(name));
    const auto main = m_applications.constFind(m_mainApplicationId);
    if (main == m_applications.constEnd() || main->name.isEmpty()) {
        header += Indent + QStringLiteral("// The recording does not name the application under test: start it here.\n");
    } else {
        const QString &variable = main->variable;
        header += Indent + (variable.isEmpty() ? QString() : QStringLiteral("var %1 = ").arg(variable))
                  + QStringLiteral("startApplication(%1);\n").arg(quote(main->name));
    }
    return header;
}

QString EventRecorder::pythonHeader() const
{
    QString header;
    if (m_usesScriptedNames)
        header += QStringLiteral("import names\n\n");
    header += QStringLiteral("\ndef main():\n");
    for (const QString &name : m_testData)
        header += Indent + QStringLiteral("testData.copy(%1)\n").arg(quote(name));
    const auto main = m_applications.constFind(m_mainApplicationId);
    if (main == m_applications.constEnd() || main->name.isEmpty()) {
        header += Indent + QStringLiteral("# The recording does not name the application under test: start it here.\n");
    } else {
        const QString &variable = main->variable;
        header += Indent + (variable.isEmpty() ? QString() : QStringLiteral("%1 = ").arg(variable))
                  + QStringLiteral("startApplication(%1)\n").arg(quote(main->name));
    }
    return header;
}

QString EventRecorder::scriptSnippet() const
{
    QString snippet;
    for (const QString &line : m_lines)
        snippet += (m_python ? pythonLine(line) : line) + QLatin1Char('\n');
    return snippet;
}

QString EventRecorder::scriptFooter() const
{
    // Only JavaScript needs a closing brace for main; in Python the indentation ends the function.
    return m_python ? QString() : QStringLiteral("}\n");
}

QString EventRecorder::script() const
{
    return scriptHeader() + scriptSnippet() + scriptFooter();
}

bool EventRecorder::saveGestures(const QString &directory, QString *error) const
{
    // With no gestures nothing is created on disk, not even the folder.
    if (m_gestures.isEmpty())
        return true;
    const QDir folder(QDir(directory).filePath(QStringLiteral("gestures")));
    if (!QDir().mkpath(folder.path())) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(folder.path());
        return false;
    }
    for (auto it = m_gestures.cbegin(); it != m_gestures.cend(); ++it) {
        // Names are made safe when recorded; checked again because the file system is at stake.
        if (safeGestureName(it.key()) != it.key()) {
            if (error)
                *error = QStringLiteral("Unsafe gesture name %1").arg(quote(it.key()));
            return false;
        }
        // Each gesture goes to gestures/<name>.gesture under the given directory; the loop stops
        // at the first failure, and files written before it stay in place.
        const QString file = folder.filePath(it.key() + QLatin1String(".gesture"));
        QString reason;
        if (!FileReplacement::replace(file, gestureFileContent(it.value()).toUtf8(), &reason)) {
            if (error)
                *error = QStringLiteral("Cannot write %1: %2").arg(file, reason);
            return false;
        }
    }
    return true;
}

} // namespace Pravik
