#pragma once

#include "runner/processsettings.h"
#include "runner/runnerexport.h"

#include <QString>

namespace Pravik {

class GetOpt;

// The options before the mode switch that every mode shares: server host and port, token
// file, settings group and debug-log options.
class PRAVIK_RUNNER_EXPORT GlobalOptions
{
public:
    void addTo(GetOpt &parser);
    // The process settings from the parsed options, over what the runner that started this
    // one left in the environment; writes them into the environment for every process this
    // one starts. 0, or the exit code after printing the problem.
    int read(const GetOpt &parser, ProcessSettings *process) const;

private:
    QString m_debugLog;
    QString m_settingsGroup;
    QString m_host;
    QString m_port;
    QString m_tokenFile;
};

} // namespace Pravik
