#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QEvent;

namespace Pravik {

class Highlighter;

// Picking for the inspector. While picking, a frame follows the mouse over the object under
// it and a click names that object instead of reaching the application; while blocking,
// clicks are swallowed without naming anything.
class SpyPicker : public QObject
{
public:
    using Picked = std::function<void(QObject *object)>;

    SpyPicker(Highlighter *highlighter, Picked picked);
    ~SpyPicker() override;

    void setPicking(bool on);
    void setBlocking(bool on);
    bool isPicking() const { return m_picking; }
    bool isBlocking() const { return m_blocking; }

    // The innermost object shown at a global point: the widget there, or a window's drawn
    // item, down to the topmost child that covers the point. Null over nothing.
    static QObject *objectAt(const QPoint &globalPosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateFilter();

    // The frame stays while the mouse rests on one object.
    static constexpr int s_hoverMilliseconds = 60000;

    Highlighter *m_highlighter;
    QPointer<QObject> m_hovered;
    Picked m_picked;
    bool m_picking = false;
    bool m_blocking = false;
    bool m_installed = false;
};

} // namespace Pravik
