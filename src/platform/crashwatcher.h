#pragma once

#include "platform/crashreport.h"

#include <string>
#include <vector>

namespace Pravik::Platform {

// The companion process that writes a backtrace of a crashed runner. The runner starts it as
//   pravikcrashwatcher <runner-pid> <report-fd> <reply-fd>
// with the read end of its report pipe and the write end of the reply pipe; see
// docs/runner-signals.md. It links no Qt: every runner starts one, so its start is processor
// time every test case pays.
class CrashWatcher
{
public:
    CrashWatcher(long long runnerPid, int reportFd, int replyFd);

    // Says ready, then writes one backtrace per crash report until the runner closes the
    // report pipe. Returns the process exit code.
    int run();

    // $PRAVIK_CRASH_DIR when set, else the current directory.
    static std::string backtraceFilePath(long long runnerPid);
    static std::vector<std::string> gdbArguments(long long runnerPid);
    static std::string reportHeader(const CrashReport &report);

    // The first executable file named program in the folders of path (a PATH value); empty
    // when there is none.
    static std::string findExecutable(const std::string &program, const std::string &path);

    // Writes text to path through a temporary file renamed into place, so that an existing
    // link at the path is replaced, not followed. False with *error set when it failed.
    static bool replaceFile(const std::string &path, const std::string &text, std::string *error);

private:
    std::string backtraceText(const CrashReport &report) const;

    long long m_runnerPid;
    int m_reportFd;
    int m_replyFd;
};

// main() of pravikcrashwatcher.
int crashWatcherMain(int argc, char **argv);

} // namespace Pravik::Platform
