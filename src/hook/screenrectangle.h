#pragma once

#include <QObject>
#include <QRect>

namespace Pravik {

// A rectangle of the screen as an object a test reads: x, y, width and height.
class ScreenRectangle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x)
    Q_PROPERTY(int y READ y)
    Q_PROPERTY(int width READ width)
    Q_PROPERTY(int height READ height)

public:
    explicit ScreenRectangle(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    void setRect(const QRect &rect) { m_rect = rect; }
    QRect rect() const { return m_rect; }
    int x() const { return m_rect.x(); }
    int y() const { return m_rect.y(); }
    int width() const { return m_rect.width(); }
    int height() const { return m_rect.height(); }

private:
    QRect m_rect;
};

} // namespace Pravik
