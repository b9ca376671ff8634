#pragma once

#include "runner/runnerexport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <csignal>
#include <vector>

#include <sys/types.h>

namespace Pravik {

// What a test case may change for the whole process, taken before a worker's first test case
// and put back after each one, so that the next test case in the same process sees none of
// it: the working directory, the environment, the file mode mask, the console signals'
// dispositions and the signal mask, the message handler and log level, and the test settings.
class PRAVIK_RUNNER_EXPORT ProcessBaseline
{
public:
    ProcessBaseline();
    ProcessBaseline(const ProcessBaseline &) = delete;
    ProcessBaseline &operator=(const ProcessBaseline &) = delete;

    // False when something is left that cannot be put back (CPython loaded, the event loops
    // told to quit for good): the process must not take another test case.
    bool restore();

private:
    QString m_directory;
    std::vector<QByteArray> m_environment;
    mode_t m_umask = 0;
    struct sigaction m_actions[NSIG] = {};
    sigset_t m_mask;
    QtMessageHandler m_handler = nullptr;
    int m_logLevel = 0;
};

} // namespace Pravik
