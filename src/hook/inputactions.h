#pragma once

#include "shared/functioncallresult.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace Pravik {

// The events of one input action, checked and ready to send. The global functions send
// them from the event loop, not from within the request, and answer once they have been
// handled: a click that opens a modal dialog runs that dialog's event loop, and the answer
// must not wait for it to close.
using InputAction = std::function<void()>;
using PreparedInput = FunctionCallResult<InputAction>;

// Input synthesised with QTest events on real widgets and windows. Each function checks the
// target and its arguments now (a clear error for a hidden widget, a point outside it, an
// item that is not there) and returns the events as an action. Positions are in the
// target's own coordinates; no position means its centre. The action does nothing when the
// target is gone by the time it runs.
namespace InputActions {

PreparedInput mouseClick(QObject *target, std::optional<QPoint> position, int modifiers, int button);
PreparedInput doubleClick(QObject *target, std::optional<QPoint> position, int modifiers, int button);
PreparedInput mousePress(QObject *target, std::optional<QPoint> position, int modifiers, int button);
PreparedInput mouseRelease(QObject *target, std::optional<QPoint> position, int modifiers, int button);
// A button (any QAbstractButton): a left click at its centre; refused when disabled.
PreparedInput clickButton(QObject *target);
// Text with special keys in angle brackets, as KeySequenceParser reads it.
PreparedInput type(QObject *target, const QString &text);
// One key by name with optional modifiers: "Return", "Ctrl+A", "F5".
PreparedInput keyPress(QObject *target, const QString &keyName);
// Press at start, move by (dx, dy) in steps, release there.
PreparedInput mouseDrag(QObject *target, QPoint start, int dx, int dy, int modifiers, int button);
// A wheel turn: positive dy scrolls up/away, in wheel steps of 120 units.
PreparedInput scroll(QObject *target, int dx, int dy, int modifiers);
// A click on the item of an item view whose text is itemText (any column, any level);
// position is inside the item's rectangle. A combo box (without a position): the entry
// chosen from its popup.
PreparedInput clickItem(QObject *target, const QString &itemText, std::optional<QPoint> position, int modifiers,
                        int button);
// A click on the tab of a QTabWidget or QTabBar whose text (without mnemonic '&') is tabText.
PreparedInput clickTab(QObject *target, const QString &tabText);
// Item views: a double click on the item. Menus and menu bars: the entry, or a path of
// entries separated by '|' ("File|Save"), clicked one after the other.
PreparedInput activateItem(QObject *target, const QString &itemText);
// Asks the target's window to close, as its title bar's close button does.
PreparedInput closeWindow(QObject *target);

} // namespace InputActions

} // namespace Pravik
