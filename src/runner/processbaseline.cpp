#include "runner/processbaseline.h"

#include "interpreter/interpreter.h"
#include "logging/logger.h"
#include "testlib/testsettingstype.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <sys/stat.h>

extern char **environ;

namespace Pravik {

namespace {

// The signals a test case's run may take over. The crash handlers keep theirs for the whole
// process, and SIGCHLD belongs to Qt's process handling from its first child on.
constexpr int s_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

} // namespace

ProcessBaseline::ProcessBaseline()
    : m_directory(QDir::currentPath()), m_umask(::umask(0)), m_logLevel(Logger::level())
{
    ::umask(m_umask);
    for (char **entry = environ; entry && *entry; ++entry)
        m_environment.emplace_back(*entry);
    for (const int signalNumber : s_signals)
        ::sigaction(signalNumber, nullptr, &m_actions[signalNumber]);
    ::sigprocmask(SIG_SETMASK, nullptr, &m_mask);
    m_handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(m_handler);
}

bool ProcessBaseline::restore()
{
    QDir::setCurrent(m_directory);
    ::clearenv();
    for (const QByteArray &entry : m_environment) {
        const int equals = entry.indexOf('=');
        if (equals > 0)
            ::setenv(entry.left(equals).constData(), entry.constData() + equals + 1, 1);
    }
    ::umask(m_umask);
    for (const int signalNumber : s_signals)
        ::sigaction(signalNumber, &m_actions[signalNumber], nullptr);
    ::sigprocmask(SIG_SETMASK, &m_mask, nullptr);
    qInstallMessageHandler(m_handler);
    Logger::setLevel(m_logLevel);
    TestSettingsType::reset();

    if (Interpreter::pythonLoaded())
        return false;
    if (!QCoreApplication::instance())
        return true;
    // Objects the test case left to be deleted go now; an event loop told to quit for good
    // (QCoreApplication::exit) returns at once, and the next test case could not wait in one.
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    return probe.exec() == 1;
}

} // namespace Pravik
