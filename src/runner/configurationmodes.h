#pragma once

#include "runner/runnerexport.h"
#include "runner/runmode.h"

#include <QStringList>

namespace Pravik {

class RunSession;
struct ProcessSettings;

// --info <topic>[,<topic>]*: asks the server and prints the answers, one line per item for
// one topic, one JSON document for "all" and lists. The exit code.
int runInfoMode(const QStringList &arguments, const ProcessSettings &process);
// --config <action> <arguments>: changes the local settings files, or has the server change
// its own. The exit code.
int runConfigMode(const QStringList &arguments, const ProcessSettings &process);

// A run session in configuration mode: the server owns its settings, so the run only
// hands it the action and its arguments, reports the answers meant for the user and ends the
// event loop with the exit code.
class PRAVIK_RUNNER_EXPORT ServerConfigurationRun : public RunMode
{
public:
    // Outlives neither the session nor its run.
    ServerConfigurationRun(RunSession &session, const QStringList &arguments);
    bool start() override;

private:
    RunSession &m_session;
    QStringList m_arguments;
};

} // namespace Pravik
