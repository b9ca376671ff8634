#pragma once

#include "runner/runmode.h"
#include "runner/runsession.h"
#include "runner/runnerexport.h"

#include <QSet>
#include <QTimer>

namespace Pravik {

class CommandPrompt;

// The start-application mode: drives a run session that starts one AUT (or attaches to a running one)
// for an IDE, tells the IDE of the application's life on standard output, takes the commands
// of standard input and ends once the application is gone.
//
// Standard output: "application registered server: ..." once the AUT is set up, then
// "application crashed: host:port appid" with the backtrace between "--- Start Backtrace ---"
// and "--- End Backtrace ---", or "application exited: host:port appid".
// Standard input: "exit" ends the runner with 0, as the end of the input does; any other line
// is answered with "Unknown Command: <line>" on standard error.
class PRAVIK_RUNNER_EXPORT AppStarter : public QObject, private RunMode
{
    Q_OBJECT

public:
    // noUrl: the web hook was asked for without a URL (--nourl).
    explicit AppStarter(bool noUrl, int inputDescriptor = 0, const ProcessSettings &process = ProcessSettings());
    ~AppStarter() override;

    // The run this mode drives: its configuration, its exec().
    RunSession &session() { return m_session; }

    // The attachable application to attach to instead of starting one.
    void setAttachTarget(const QString &name) { m_attachTarget = name; }
    QString attachTarget() const { return m_attachTarget; }

    // Web applications run under the web hook, which this build does not have.
    static QString webHookRefusal();

    // One command line of standard input.
    void executeCommand(const QString &line);
    bool isPostMortemWaitRunning() const { return m_postMortemTimer.isActive(); }

private:
    // RunMode
    bool start() override;
    bool applicationRegistered(const SharedPtr<ApplicationContext> &context) override;
    bool applicationCrashed(const AutAddress &address, const QString &crashText) override;
    bool connectionClosed(const AutAddress &address) override;

    // The event loop is left with code; end() also ends the process, so that nothing of the
    // run lingers after the IDE was told.
    void end(int code);
    void postMortemTimeout();

    RunSession m_session{ApplicationStarterMode};
    bool m_noUrl;
    QString m_attachTarget;
    CommandPrompt *m_prompt;
    QTimer m_postMortemTimer;
    // The hook and the server both report a crash; the second report is dropped.
    QSet<int> m_crashedAppIds;
};

} // namespace Pravik
