#pragma once

#include "platform/crashreport.h"
#include "platform/platformexport.h"

#include <QString>
#include <QStringList>

namespace Pravik::Platform {

// The companion process that writes a backtrace of a crashed runner. The runner starts it as
//   pravikcrashwatcher <runner-pid> <report-fd> <reply-fd>
// with the read end of its report pipe and the write end of the reply pipe; see
// docs/runner-signals.md.
class PRAVIK_PLATFORM_EXPORT CrashWatcher
{
public:
    CrashWatcher(qint64 runnerPid, int reportFd, int replyFd);

    // Says ready, then writes one backtrace per crash report until the runner closes the
    // report pipe. Returns the process exit code.
    int run();

    // $PRAVIK_CRASH_DIR when set, else the current directory.
    static QString backtraceFilePath(qint64 runnerPid);
    static QStringList gdbArguments(qint64 runnerPid);
    static QString reportHeader(const CrashReport &report);

private:
    bool writeBacktrace(const CrashReport &report, QString *path, QString *error) const;

    qint64 m_runnerPid;
    int m_reportFd;
    int m_replyFd;
};

// main() of pravikcrashwatcher.
PRAVIK_PLATFORM_EXPORT int crashWatcherMain(int argc, char **argv);

} // namespace Pravik::Platform
