#include "runner/waitclock.h"

#include <QEventLoop>
#include <QTimer>

namespace Pravik {

WaitClock::~WaitClock() = default;

int objectWaitPollInterval(qint64 elapsedMs)
{
    // 333 and 666 rather than round figures: three polls in each of those seconds.
    if (elapsedMs <= 1000)
        return 100;
    if (elapsedMs <= 2000)
        return 333;
    if (elapsedMs <= 3000)
        return 666;
    return 1000;
}

void sleepServingEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms < 0 ? 0 : ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace Pravik
