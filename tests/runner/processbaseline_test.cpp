// What a test case changes for the whole process is put back before a worker's next one.

#include "runner/processbaseline.h"

#include "logging/logger.h"
#include "testlib/testsettingstype.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

namespace Pravik {
namespace {

// Drops every message; installing it changes the process's message handler, which restore() must
// undo.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}
// Does nothing; its address differs from SIGUSR1's earlier disposition, so installing it is a
// visible change.
void noteSignal(int) {}

// Gives each test a QCoreApplication, which deleteLater(), exit() and exec() below depend on.
class ProcessBaseline : public ::testing::Test
{
    // QCoreApplication holds on to argc and argv, so these are declared before m_application: they
    // are built first and outlive it.
    int m_argc = 1;
    // Large enough for the twelve characters of the name and the terminating null.
    char m_name[14] = "runner_tests";
    // Null-terminated, like the argv that main receives.
    char *m_argv[2] = {m_name, nullptr};

protected:
    QCoreApplication m_application{m_argc, m_argv};
};

TEST_F(ProcessBaseline, PutsBackWhatATestCaseChangedForTheProcess)
{
    // A second folder to change into; it is removed when the test ends.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    ::setenv("PRAVIK_BASELINE_KEPT", "before", 1);
    ::unsetenv("PRAVIK_BASELINE_ADDED");
    const QString directory = QDir::currentPath();
    // umask can only be read by setting it, so 022 is set here and the old mask is put straight
    // back on the next line.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Called with no new action, sigaction only reads the current one.
    struct sigaction before = {};
    ::sigaction(SIGUSR1, nullptr, &before);
    const int level = Logger::level();
    // Returns the handler in use; installing it again at once reads it without leaving the default
    // in place.
    const QtMessageHandler handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(handler);

    // The baseline is taken here, after the recorded values, so restore() must bring back exactly
    // those values.
    Pravik::ProcessBaseline baseline;

    // Everything from here to restore() is a change that a test case could make to the whole
    // process.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    ::setenv("PRAVIK_BASELINE_KEPT", "changed", 1);
    ::setenv("PRAVIK_BASELINE_ADDED", "added", 1);
    ::umask(077);
    ::signal(SIGUSR1, &noteSignal);
    // Blocking SIGUSR2 changes the signal mask, which is also part of the baseline.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    qInstallMessageHandler(&quietHandler);
    // Any level other than the recorded one will do.
    Logger::setLevel(level + 1);
    // Fills the static wrappers, values and passwords, which restore() is expected to empty.
    TestSettingsType::initialize(nullptr, {QStringLiteral("Qt")}, {{QStringLiteral("key"), QStringLiteral("value")}},
                                 {{QStringLiteral("pw"), QStringLiteral("secret")}});
    TestSettingsType::s_testCaseName = QStringLiteral("tst_first");

    EXPECT_TRUE(baseline.restore());

    EXPECT_EQ(QDir::currentPath(), directory);
    EXPECT_STREQ(std::getenv("PRAVIK_BASELINE_KEPT"), "before");
    EXPECT_EQ(std::getenv("PRAVIK_BASELINE_ADDED"), nullptr);
    // Reads the mask that restore() left and puts the recorded mask back as it does so.
    EXPECT_EQ(::umask(mask), mask);
    struct sigaction after = {};
    ::sigaction(SIGUSR1, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    sigset_t now;
    ::sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_FALSE(sigismember(&now, SIGUSR2));
    // Installing the recorded handler returns the one that is current, which must be that same
    // handler.
    EXPECT_EQ(qInstallMessageHandler(handler), handler);
    EXPECT_EQ(Logger::level(), level);
    EXPECT_EQ(TestSettingsType::value(QStringLiteral("key")), QString());
    EXPECT_TRUE(TestSettingsType::getPassword(QStringLiteral("pw")).failed());
    EXPECT_TRUE(TestSettingsType::defaultWrappers().isEmpty());
    EXPECT_TRUE(TestSettingsType::s_testCaseName.isEmpty());
    ::unsetenv("PRAVIK_BASELINE_KEPT");
}

// Objects left to be deleted go before the next test case; event loops told to quit for good
// make the process unfit for another one.
TEST_F(ProcessBaseline, DeletesWhatWasLeftAndRefusesAProcessWhoseLoopsMustQuit)
{
    // A fresh baseline, taken with no deferred deletions and no pending exit request.
    Pravik::ProcessBaseline baseline;
    QPointer<QObject> left = new QObject;
    // The deletion is only queued here; nothing runs it until restore() does.
    left->deleteLater();
    EXPECT_TRUE(baseline.restore());
    EXPECT_TRUE(left.isNull());

    // No event loop is running, so this only leaves the exit request behind.
    QCoreApplication::exit(5);
    EXPECT_FALSE(baseline.restore());
    // The application's own loop clears the request for the tests that follow.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_TRUE(baseline.restore());
}

} // namespace
} // namespace Pravik
