#pragma once

#include "interpreter/runnerapplications.h"
#include "runner/runnerexport.h"

namespace Pravik {

class ApplicationContexts;
class AutLifecycle;
class AutQueries;
class RemoteObjectModel;
struct RunConfiguration;

// The run's AUTs as scripts and the interactive modes see them (the script API's applications
// facet): starting and attaching go to the lifecycle, questions about one AUT to AutQueries,
// and switching and removing contexts happen here, where the IDE and the object model hear
// of them.
class PRAVIK_RUNNER_EXPORT RunApplications : public RunnerApplications
{
public:
    // Everything given outlives the service.
    RunApplications(ApplicationContexts &contexts, const RunConfiguration &config, AutLifecycle &lifecycle,
                    AutQueries &queries, RemoteObjectModel &remoteModel);

    using Context = SharedPtr<ApplicationContext>;
    Context startApplication(const QString &autCommand, const QString &host, int port, int timeout,
                             QString *error) override;
    Context attachToApplication(const QString &name, const QString &host, int port, int timeout,
                                QString *error) override;
    Context startLauncher(const QString &launcherName, const QString &host, int port, int timeout,
                          const QMap<QString, QVariant> &configuration, QString *error) override;
    bool detachFromApplication(const Context &context) override;
    Context waitForApplicationLaunch(int timeout, QString *error) override;

    Context defaultApplicationContext() override;
    Context applicationContext(const QString &name) override;
    // False when the context's AUT is not in the list.
    bool setApplicationContext(const Context &context) override;
    QList<Context> applicationContextList() override;
    // True when a listed context has the same appid.
    bool isRunning(const Context &context) override;

    qint64 usedMemory(const Context &context) override;
    qint64 totalTime(const Context &context) override;
    QString environmentVariable(const Context &context, const QString &name) override;
    QString currentWorkingDirectory(const Context &context) override;
    QString hostForContext(const Context &context) override;
    quint16 portForContext(const Context &context) override;
    bool isFrozen(const Context &context, int seconds) override;
    int processId(const Context &context) override;
    QString readStdout(const Context &context) override;
    QString readStderr(const Context &context) override;
    QString osName(const Context &context) override;

    // Makes context current without processing events, printing or notifying; false for an
    // invalid context. Prefer ScopedApplicationContext (applicationcontexts.h), which switches back.
    bool temporarySetApplicationContext(const Context &context);
    // The AUT's context goes, and its object model unless a call holds it.
    void removeApplicationContext(int appid);
    // In IDE mode, tells the IDE which AUT is current.
    void printContextSwitch() const;

private:
    ApplicationContexts &m_contexts;
    const RunConfiguration &m_config;
    AutLifecycle &m_lifecycle;
    AutQueries &m_queries;
    RemoteObjectModel &m_remoteModel;
};

} // namespace Pravik
