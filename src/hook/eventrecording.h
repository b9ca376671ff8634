#pragma once

#include "objectmodel/eventdata.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class QEvent;
class QWidget;

namespace Pravik {

class ToolkitSupport;

// Turns what the user does in the application into the calls a script would make, while it
// is enabled: an application-wide event filter that looks at real input only (spontaneous
// events, which QTest's events are too) and records, on the object the user acted on:
//
//   a click on a button (push, tool, check and radio buttons)  clickButton
//   keys into the focus widget           type, text with special keys as "<Return>", "<Ctrl+S>";
//                                        also the keys a shortcut takes before the widget
//   an entry chosen in a menu            activateItem, the entry's path from the menu bar
//                                        ("Edit|Add...") or the entry of a popup menu; with
//                                        the mouse, or with the keys that open menus, move
//                                        through them and choose (which are no typing)
//   a click on a cell of an item view    clickItem, the cell's text
//   a double click on such a cell        activateItem, the cell's text
//   an entry chosen in a combo box       clickItem on the combo, the entry's text
//   a click on a tab                     clickTab, the tab's text
//   a click on a spin box's arrow        type, "<Up>" or "<Down>"
//   closing a window                     closeWindow
//   an entry of a Qt Quick combo box's   clickItem on the combo, the entry's text (the click
//   list, a tab of a Qt Quick tab bar    that opens the list is none); clickTab on the bar
//   a click on a Qt Quick item           clickButton on the topmost item at the point that
//                                        takes clicks, when it has a clicked signal; else
//                                        mouseClick with the position in that item
//   keys into a Qt Quick window          type on the item with the focus, also those a
//                                        shortcut takes
//   any other click                      mouseClick with the position in the object
//
// An event that Qt hands on to the parents of an object that ignored it is recorded once,
// for the object that got it first.
class EventRecording : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(const EventData &event)>;
    using Namer = std::function<QString(QObject *object)>;

    EventRecording(int applicationId, Namer nameOf, Sink sink);
    ~EventRecording() override;

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void setApplicationId(int applicationId) { m_applicationId = applicationId; }

    // The text of one key press as type() reads it back; empty for keys that type nothing
    // (a modifier on its own).
    static QString typedText(int key, int modifiers, const QString &text);
    // A menu entry's path from the menu bar its menu hangs from, "File|Open..."; just the
    // entry's text for a menu of its own.
    static QString menuPath(const QWidget *menu, const QString &entry);
    // A menu or item text as the tester reads it: without mnemonic ampersands.
    static QString plainText(const QString &text);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(QObject *object, const QString &eventName, const QVariantMap &arguments = QVariantMap());
    // True for the second and later deliveries of one input event up the parent chain.
    bool handedOn(QObject *receiver, QEvent *event);
    void mouseReleased(QWidget *widget, QEvent *event);
    // A key press offered to the shortcuts first, which may take it: then it reaches the
    // shortcut, not the object it was typed into.
    void shortcutOverride(QObject *typedInto, QEvent *event);
    // What a surface of another toolkit passes keys on to: its item with the focus.
    static QObject *keyTaker(ToolkitSupport *toolkit, QObject *surface);
    // Input to a surface of another toolkit (a Qt Quick window, or a widget drawing Qt Quick
    // items), recorded on the item it reaches.
    void surfaceEvent(ToolkitSupport *toolkit, QObject *surface, QEvent *event);

    int m_applicationId;
    Namer m_nameOf;
    Sink m_sink;
    bool m_enabled = false;
    // The last event delivered and where it went first, to tell its hand-ons apart.
    const QEvent *m_lastEvent = nullptr;
    int m_lastType = 0;
    ulong m_lastTimestamp = 0;
    QPointer<QObject> m_lastReceiver;
    // The keys offered to shortcuts since the last key an object took, and where they were
    // typed: typed on that object once a shortcut takes them.
    QString m_shortcutKeys;
    QPointer<QObject> m_shortcutReceiver;
    // The release that directly follows a double click ends it; it is no click of its own.
    bool m_afterDoubleClick = false;
};

} // namespace Pravik
