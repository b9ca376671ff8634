#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;

namespace Pravik {

// A red frame over part of the screen, in a window of its own that takes no input and
// never becomes active, so that showing it changes nothing a test looks at. One frame at a
// time: a new highlight moves it.
class Highlighter
{
public:
    static constexpr int DefaultMilliseconds = 1000;

    Highlighter();
    ~Highlighter();
    Highlighter(const Highlighter &) = delete;
    Highlighter &operator=(const Highlighter &) = delete;

    // Shows the frame around bounds for milliseconds (the default for 0 or less).
    void show(const QRect &bounds, int milliseconds);
    void clear();
    bool isShown() const;
    QRect frameGeometry() const;

private:
    QPointer<QWidget> m_frame;
    QTimer m_timer;
};

} // namespace Pravik
