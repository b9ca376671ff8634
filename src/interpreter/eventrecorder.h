#pragma once

#include "interpreter/interpreterexport.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Pravik {

class EventData;
class ObjectMap;
class ScriptedObjectMap;

// Turns recorded events into a JavaScript or Python test: a header that starts the application, the
// recorded actions, and gestures kept apart as files of their own.
//
// Objects are written by the name a reader knows best: a name of the scripted object map
// (okButton), a symbolic name of the object map (":OK_QPushButton"), or else the real
// name. With an object map set, an object it does not know gets a new symbolic name there,
// so that saving the map afterwards keeps it.
//
// User events understood (event name: arguments):
//   clickButton: none
//   mouseClick: x, y, button ("left", "right", "middle"), modifiers ("Shift+Control"),
//               clickCount (2 for a double click)
//   clickItem: item (the text of the item view's cell that was clicked, or of the entry
//              chosen in a combo box)
//   clickTab: tab (the text of the tab clicked in a tab widget or tab bar)
//   type: text (consecutive typing into one object becomes one call)
//   keyPress: key ("Return", "S"), modifiers
//   activateItem: item (a menu entry's path, "File|Open...", or the text of an item view's
//                 cell that was double-clicked)
//   closeWindow: none
//   gesture: points ("x,y,milliseconds" each; an empty entry starts a new stroke),
//            width, height (of the area), name (optional)
// Any other event becomes a comment that says what was not turned into script.
class PRAVIK_INTERPRETER_EXPORT EventRecorder
{
public:
    EventRecorder() = default;

    // Not owned; may be null. New symbolic names are added to the object map.
    void setObjectMap(ObjectMap *objectMap) { m_objectMap = objectMap; }
    void setScriptedObjectMap(const ScriptedObjectMap *scriptedObjectMap) { m_scriptedObjectMap = scriptedObjectMap; }
    // The name a start line uses for the application (the AUT name, as in startApplication).
    void setApplicationName(int applicationId, const QString &name);
    // Writes Python (def main():) instead of JavaScript.
    void setPython(bool python) { m_python = python; }
    bool isPython() const { return m_python; }
    // A test data file the recorded run uses: the script copies it before the start.
    void addTestData(const QString &name);

    // False for an invalid event, which is left out.
    bool recordEvent(const EventData &event);

    // The opening of the script, up to the start of the application.
    QString scriptHeader() const;
    // The recorded actions, indented for the body of main().
    QString scriptSnippet() const;
    QString scriptFooter() const;
    // Header, snippet and footer: a whole test.js.
    QString script() const;

    // By gesture name; each value is the inner data of a gestures file.
    const QMap<QString, QString> &gestures() const { return m_gestures; }
    // The whole gestures file of one gesture: a "gestures" element around its data.
    static QString gestureFileContent(const QString &data);
    // Writes every gesture to <directory>/gestures/<name>.xml.
    bool saveGestures(const QString &directory, QString *error = nullptr) const;
    // A gesture name made of letters, digits, '_' and '-' only, so that it stays a plain
    // file name inside the gestures folder.
    static QString safeGestureName(const QString &name);

    void clear();

    // A JavaScript string literal with every character that could end it escaped.
    static QString quote(const QString &text);

private:
    struct Application
    {
        QString name;
        QString variable;
        bool started = false;
    };

    Application &application(int applicationId);
    void ensureVariable(int applicationId);
    QString objectExpression(const QString &objectName);
    void switchApplication(int applicationId);
    void addLine(const QString &line);
    void recordUserEvent(const EventData &event);
    bool recordGesture(const QString &object, const QVariantMap &arguments);
    void recordUnknown(const EventData &event);

    ObjectMap *m_objectMap = nullptr;
    const ScriptedObjectMap *m_scriptedObjectMap = nullptr;
    QMap<int, Application> m_applications;
    int m_mainApplicationId = -1;
    int m_currentApplicationId = -1;
    QStringList m_testData;
    QStringList m_lines;
    bool m_usesScriptedNames = false;

    // Consecutive typing into one object grows the last line.
    int m_typingLine = -1;
    QString m_typingObject;
    QString m_typedText;

    QMap<QString, QString> m_gestures;
    QString pythonHeader() const;

    bool m_python = false;
};

} // namespace Pravik
