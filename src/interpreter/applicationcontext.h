#pragma once

#include "interpreter/interpreterexport.h"
#include "shared/sharedptr.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

namespace Pravik {

class BackgroundTask;
class RunnerSocketInterface;

// The runner's record of one application under test. Lookups hand out an empty context
// (application id -1) instead of null, so a script may keep one after its AUT has gone.
class PRAVIK_INTERPRETER_EXPORT ApplicationContext : public Shared
{
public:
    ApplicationContext() = default;
    ApplicationContext(int applicationId, const QString &applicationName);

    static SharedPtr<ApplicationContext> empty();

    int appid = -1;
    QString name;
    QString commandLine;
    int pid = -1;
    bool initialized = false;
    QDateTime startTime;
    // Not owned: the connection that serves this AUT, null when there is none.
    RunnerSocketInterface *socket = nullptr;
    // The AUT's running background video capture; holding it keeps the capture alive.
    QSharedPointer<BackgroundTask> videoCapture;
    // The global functions (input actions) called in it so far: its hook numbers the trace
    // pictures it takes after them alike.
    uint inputActions = 0;

    // Initialised, with an application id, a process id and a connection.
    bool isValid() const;
    // "AUT 'name' (pid 42, started 2026-01-01T10:00:00)"
    QString description() const;
};

} // namespace Pravik
