/*
 * Out-of-line constructor and destructor for the abstract background task.
 */
#include "interpreter/backgroundtask.h"

namespace Pravik {

BackgroundTask::BackgroundTask(QObject *parent)
    : QObject(parent)
{
}

BackgroundTask::~BackgroundTask() = default;

} // namespace Pravik
