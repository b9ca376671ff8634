#pragma once

#include "interpreter/applicationcontext.h"
#include "interpreter/interpreterexport.h"
#include "shared/sharedptr.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace Pravik {

// What the runner does for scripts with applications under test: starting, attaching,
// switching between their contexts and asking about one of them. Operations that can fail
// without ending the run say why through their error out-parameter and answer a neutral
// value (the empty context, false, -1, an empty text).
class PRAVIK_INTERPRETER_EXPORT RunnerApplications
{
public:
    virtual ~RunnerApplications();

    // A timeout of -1 stands for the configured AUT timeout, in seconds.
    virtual SharedPtr<ApplicationContext> startApplication(const QString &autCommand, const QString &host, int port,
                                                           int timeout, QString *error) = 0;
    virtual SharedPtr<ApplicationContext> attachToApplication(const QString &name, const QString &host, int port,
                                                              int timeout, QString *error) = 0;
    virtual SharedPtr<ApplicationContext> startLauncher(const QString &launcherName, const QString &host, int port,
                                                        int timeout, const QMap<QString, QVariant> &configuration,
                                                        QString *error) = 0;
    virtual bool detachFromApplication(const SharedPtr<ApplicationContext> &context) = 0;
    virtual SharedPtr<ApplicationContext> waitForApplicationLaunch(int timeout, QString *error) = 0;

    // An empty name means the current context.
    virtual SharedPtr<ApplicationContext> defaultApplicationContext() = 0;
    virtual SharedPtr<ApplicationContext> applicationContext(const QString &name) = 0;
    virtual bool setApplicationContext(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QList<SharedPtr<ApplicationContext>> applicationContextList() = 0;

    virtual qint64 usedMemory(const SharedPtr<ApplicationContext> &context) = 0;
    virtual qint64 totalTime(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString environmentVariable(const SharedPtr<ApplicationContext> &context, const QString &name) = 0;
    virtual QString currentWorkingDirectory(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString hostForContext(const SharedPtr<ApplicationContext> &context) = 0;
    virtual quint16 portForContext(const SharedPtr<ApplicationContext> &context) = 0;
    virtual bool isRunning(const SharedPtr<ApplicationContext> &context) = 0;
    // True when the AUT did not answer within seconds.
    virtual bool isFrozen(const SharedPtr<ApplicationContext> &context, int seconds) = 0;
    virtual int processId(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString readStdout(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString readStderr(const SharedPtr<ApplicationContext> &context) = 0;
    virtual QString osName(const SharedPtr<ApplicationContext> &context) = 0;
};

} // namespace Pravik
