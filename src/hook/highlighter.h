#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>

class QWidget;
class QWindow;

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
    // A widget in widget applications; a plain window where there is no QApplication (Qt
    // Quick applications), which cannot have widgets.
    QPointer<QWidget> m_frame;
    QPointer<QWindow> m_windowFrame;
    QTimer m_timer;
};

} // namespace Pravik
