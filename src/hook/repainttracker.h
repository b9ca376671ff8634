#pragma once

#include <QHash>
#include <QObject>
#include <QRect>

class QWidget;
class QWindow;

namespace Pravik {

// Where each widget window's pixels can have changed since the last reset(), learnt from the
// events that come with every change of a widget window's backing store: a widget's paint
// event, and the move or resize of a child widget (whose pixels Qt may move within its parent
// instead of painting them again). A widget without children counts whole when it paints, as
// it may have scrolled its own pixels (QWidget::scroll, as item views and text views do) and
// painted only the stripe that came into view; a widget with children that scrolls moves them
// too. Not seen: a widget with children that scrolls a rectangle of itself without them.
// Watches while it exists.
class RepaintTracker : public QObject
{
public:
    explicit RepaintTracker(QObject *parent = nullptr);
    ~RepaintTracker() override;

    void reset() { m_changed.clear(); }
    // True with the rectangle of window's backing store (device pixels) whose pixels can
    // differ since reset() (null: none); false when the window is not a widget window.
    bool changedArea(QWindow *window, QRect *area) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // rect, in widget's coordinates, can show other pixels.
    void note(QWidget *widget, const QRect &rect);

    // By the window of a top-level widget, in the widget's coordinates; only ever looked up
    // by a window that exists (a key may be one gone since).
    QHash<const QWindow *, QRect> m_changed;
};

} // namespace Pravik
