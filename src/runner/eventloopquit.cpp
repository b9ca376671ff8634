#include "runner/eventloopquit.h"

#include <QCoreApplication>
#include <QThread>

namespace Pravik {

// Ends the thread's event loops only when an application object exists and a loop is running;
// otherwise it does nothing.
void quitEventLoop(int code)
{
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(code);
}

} // namespace Pravik
