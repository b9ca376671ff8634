// Sends one message to a running pravikrunner:
//   pravikrunner-signal <runner-pid> PRAVIK_EXIT_RUNNER|PRAVIK_CLEAN_EXIT_RUNNER|PRAVIK_END_RECORDING
//   pravikrunner-signal <runner-pid> PRAVIK_BREAK_DEBUGGER [<pid>]
// The break request names the runner it is meant for; it defaults to <runner-pid>.

#include "platform/runnermessage.h"
#include "platform/runnermessageserver.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Prints both accepted forms and returns 2, the status for a wrong command line.
int usage()
{
    std::fprintf(stderr,
                 "usage: pravikrunner-signal <runner-pid> PRAVIK_EXIT_RUNNER|PRAVIK_CLEAN_EXIT_RUNNER|"
                 "PRAVIK_END_RECORDING\n"
                 "       pravikrunner-signal <runner-pid> PRAVIK_BREAK_DEBUGGER [<pid>]\n");
    return 2;
}

} // namespace

// Exits with 0 when the message was sent, 1 when sending failed, and 2 for a bad command line or
// message.
int main(int argc, char **argv)
{
    using namespace Pravik::Platform;
    QCoreApplication application(argc, argv);
    if (argc < 3 || argc > 4)
        return usage();
    bool ok = false;
    // The pid must parse as a whole integer above zero; "12x" or "0" is rejected.
    const qint64 runnerPid = QByteArray(argv[1]).toLongLong(&ok);
    if (!ok || runnerPid <= 0) {
        std::fprintf(stderr, "pravikrunner-signal: not a process id: %s\n", argv[1]);
        return 2;
    }
    QByteArray line = argv[2];
    // For a break request, the pid goes into the line itself: "PRAVIK_BREAK_DEBUGGER 1234" is what
    // parseRunnerMessage reads. Any other message with a third argument is a usage error.
    if (line == "PRAVIK_BREAK_DEBUGGER")
        line += ' ' + (argc == 4 ? QByteArray(argv[3]) : QByteArray(argv[1]));
    else if (argc == 4)
        return usage();
    const RunnerMessage message = parseRunnerMessage(line);
    if (message.kind == RunnerMessage::Invalid) {
        std::fprintf(stderr, "pravikrunner-signal: not a runner message: %s\n", line.constData());
        return usage();
    }
    QString error;
    if (!sendRunnerMessage(runnerPid, message, &error)) {
        std::fprintf(stderr, "pravikrunner-signal: %s\n", qUtf8Printable(error));
        return 1;
    }
    return 0;
}
