/*
 * Watches every event in the application for shortcut events sent to buttons, and remembers each
 * such button. finish() goes through the buttons still shown pressed and sends each one the timer
 * event that would have completed its delayed click. The filter stays installed for the object's
 * whole life, so finish() handles the buttons hit since construction or since the previous
 * finish().
 */
#include "hook/shortcutclicks.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimerEvent>

#include <utility>

namespace Pravik {

namespace {

// What QAbstractButton::animateClick() waits before it clicks.
constexpr int kAnimatedClickInterval = 100;

} // namespace

ShortcutClicks::ShortcutClicks()
{
    // A filter on the application object sees the events sent to every object.
    QCoreApplication::instance()->installEventFilter(this);
}

ShortcutClicks::~ShortcutClicks()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool ShortcutClicks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut) {
        if (auto *button = qobject_cast<QAbstractButton *>(watched))
            m_buttons.append(button);
    }
    // The event is passed on, so the button still handles its shortcut in the usual way.
    return QObject::eventFilter(watched, event);
}

void ShortcutClicks::finish()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // The list is emptied first, so any shortcut that arrives during the clicks below belongs to
    // the next round.
    const QVector<QPointer<QAbstractButton>> buttons = std::exchange(m_buttons, {});
    for (const QPointer<QAbstractButton> &button : buttons) {
        if (!button || !button->isDown() || !dispatcher)
            continue;
        // The button's own timer event: it stops the timer and clicks, as it would have.
        const auto timers = dispatcher->registeredTimers(button);
        for (const auto &timer : timers) {
            // The button's timer is recognised by its interval alone, and only the first match is
            // sent. A second click on a button listed twice finds it no longer down and is
            // skipped.
            if (timer.interval == kAnimatedClickInterval) {
                QTimerEvent event(timer.timerId);
                QCoreApplication::sendEvent(button, &event);
                break;
            }
        }
    }
}

} // namespace Pravik
