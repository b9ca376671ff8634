#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace Pravik::Testing {

// Runs the event loop (when there is one) until condition holds; false when the safety limit
// passes first.
inline bool waitUntil(const std::function<bool()> &condition, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(QCoreApplication::instance() ? 1 : 20);
    }
    return true;
}

} // namespace Pravik::Testing
