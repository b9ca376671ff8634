#pragma once

#include "hook/qtbinding.h"

#include <QImage>
#include <QObjectList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;
class QWindow;

namespace Pravik {

// What the hook asks about objects that are not widgets but are drawn by another toolkit
// (Qt Quick items and their windows). The code that needs the toolkit's own API lives in a
// separate library that the hook loads only into applications that use the toolkit, so a
// widget application never pays for it and the hook loads where the toolkit is missing.
class ToolkitSupport
{
public:
    virtual ~ToolkitSupport() = default;

    // Whether this toolkit draws the object (an item or one of the toolkit's windows).
    virtual bool handles(QObject *object) const = 0;
    // What a search visits below the object: what is drawn inside it, in stacking order,
    // then its plain QObject children that are not drawn elsewhere.
    virtual QObjectList children(QObject *object) const = 0;
    // What the object is drawn inside: its parent item, or its window for a top item.
    virtual QObject *parent(QObject *object) const = 0;
    // The window the object is drawn in; null when it is in none. For an object a widget
    // draws (see hostWidget), the window that widget renders it into, which is never shown.
    virtual QWindow *window(QObject *object) const = 0;
    // The widget that draws the object inside a widget window (the QQuickWidget showing an
    // item or owning an offscreen window); null for objects in windows of their own. Such
    // an object's window coordinates are the widget's own, and its input goes through the
    // widget, which forwards it.
    virtual QWidget *hostWidget(QObject *object) const = 0;
    // Where the object is in its window's coordinates (its bounding box when transformed);
    // null when it is not shown.
    virtual QRect windowBounds(QObject *object) const = 0;
    // A point of the object's own coordinates in its window's coordinates.
    virtual QPointF mapToWindow(QObject *object, QPointF local) const = 0;
    // Why the hook cannot reach the object (an item drawn by a render control of the
    // application's own); empty when it can.
    virtual QString unsupported(QObject *object) const = 0;
    // True when the object can take input now; else false with the reason.
    virtual bool isShowing(QObject *object, QString *reason) const = 0;
    // The text a user reads on the object (a text item's, a button's); empty for editable
    // texts, which change while a test runs.
    virtual QString label(QObject *object) const = 0;
    // Whether the object groups others the way a view or a scrolling area does.
    virtual bool isContainer(QObject *object) const = 0;
    // The topmost item that takes a left click at a point of a surface (one of the toolkit's
    // windows, or a widget that draws its objects), with the point in the item's own
    // coordinates; null when nothing there takes clicks.
    virtual QObject *clickTakerAt(QObject *surface, QPointF point, QPointF *local) const = 0;
    // The item that receives keys typed into a surface; null when none has the focus.
    virtual QObject *focusItem(QObject *surface) const = 0;

    // What a click on an item (one that clickTakerAt gave) chooses, as a script names it by
    // text on the control that owns the choice.
    struct Choice
    {
        enum class Kind {
            None, // a click of its own
            Opener, // a click on a combo box, which only opens or closes its list
            Entry, // an entry of a combo box's list: owner is the combo box
            Tab, // a tab of a tab bar: owner is the bar
        };
        Kind kind = Kind::None;
        QObject *owner = nullptr;
        QString text;
    };
    virtual Choice choiceOf(QObject *item) const = 0;
    // The tabs of a tab bar, as the buttons a user clicks; false for an object that is no
    // tab bar.
    virtual bool tabsOf(QObject *object, QObjectList *tabs) const = 0;
    // The texts of a combo box's entries, in their order; false for an object that is no
    // combo box.
    virtual bool entriesOf(QObject *object, QStringList *texts) const = 0;
    // Whether the combo box's list is open.
    virtual bool isListOpen(QObject *combo) const = 0;
    // The item that shows an entry of a combo box's open list, laid out and scrolled into
    // the list's view so that a click can reach it; null when the list is not open.
    virtual QObject *shownEntry(QObject *combo, int index) const = 0;
    // Scrolls the flickables the object lies in (views, scrolling areas), innermost first,
    // so that as much of it as fits is in their view, as a user does before acting on it.
    virtual void scrollIntoView(QObject *object) const = 0;
    // Makes the object the one that receives keys in its window.
    virtual void giveFocus(QObject *object) const = 0;
    virtual QImage grab(QObject *object, QString *error) const = 0;
    // The toolkit's bound methods (qtbinding.h): its classes' everyday API that the
    // meta-object system does not list.
    virtual std::vector<QtBindingTable> bindings() const { return {}; }

    // The support for the object, or null for widgets and objects no loaded toolkit
    // draws. Loads the toolkit's library the first time an object of it is met.
    static ToolkitSupport *forObject(QObject *object);
    // The support for a widget that draws the toolkit's objects inside it (a QQuickWidget),
    // whose children are then what it draws; null for any other object.
    static ToolkitSupport *forHost(QObject *object);
    // The object's global bounds: its window's place plus its place in the window.
    QRect globalBounds(QObject *object) const;
    // Where the toolkit libraries are looked for; by default the folder of the hook itself.
    static void setPluginDirectory(const QString &directory);
    // The bound methods of the toolkit libraries, loading them where the application has
    // the toolkit; asked once a class of a toolkit is met.
    static std::vector<QtBindingTable> toolkitBindings();
    // Whether the hook's Qt Quick library (libpravikhookquick.so) is loaded and in use.
    static bool isQuickPluginLoaded();
};

// The one function the toolkit library exports, as extern "C" pravikQuickSupport: the
// library's support object, which lives as long as the process.
using ToolkitSupportEntry = ToolkitSupport *(*)();

} // namespace Pravik
