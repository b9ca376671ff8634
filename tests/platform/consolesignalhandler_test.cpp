#include "platform/consolesignalhandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace Pravik::Platform {
namespace {

struct SignalCase
{
    const char *name;
    int signalNumber;
};

class ConsoleSignalHandlerTest : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(ConsoleSignalHandlerTest, SignalEndsTheRunningEventLoop)
{
    const int signalNumber = GetParam().signalNumber;
    const ConsoleSignalHandler handler;
    // Raised from inside the loop, so that the loop is certainly running when it arrives.
    QTimer::singleShot(0, [signalNumber] { raise(signalNumber); });
    // A safety net only: the loop would otherwise hang if the signal got lost.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), ConsoleSignalHandler::s_exitCode);
    EXPECT_EQ(ConsoleSignalHandler::s_exitCode, -42004);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignalHandlerTest,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase> &param) { return std::string(param.param.name); });

TEST(ConsoleSignalHandlerActionTest, AnActionRunsInsteadOfEndingTheLoop)
{
    ConsoleSignalHandler handler;
    int actions = 0;
    handler.setAction([&actions] {
        ++actions;
        // The loop goes on after the action; this ends it with a code of the test's own.
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    QTimer::singleShot(0, [] { raise(SIGTERM); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(actions, 1);
}

TEST(ConsoleSignalHandlerActionTest, TheImmediateActionRunsWhileTheOwnerNeverReturnsToItsLoop)
{
    ConsoleSignalHandler handler;
    int actions = 0;
    handler.setAction([&actions] { ++actions; });
    std::atomic<bool> immediate{false};
    handler.setImmediateAction([&immediate] { immediate = true; });
    raise(SIGTERM);
    // Busy like a script in an endless loop; the time limit is a safety net only.
    QElapsedTimer safetyNet;
    safetyNet.start();
    while (!immediate && safetyNet.elapsed() < 60000)
        std::this_thread::yield();
    EXPECT_TRUE(immediate);
    EXPECT_EQ(actions, 0);
    // Whoever the immediate action stops finds the event for the action already queued.
    QCoreApplication::sendPostedEvents(&handler);
    EXPECT_EQ(actions, 1);
}

void sentinelHandler(int)
{
}

TEST(ConsoleSignalHandlerLifetimeTest, DestructionRestoresThePreviousActions)
{
    struct sigaction sentinel{};
    sentinel.sa_handler = &sentinelHandler;
    struct sigaction original{};
    sigaction(SIGTERM, &sentinel, &original);
    {
        const ConsoleSignalHandler handler;
        struct sigaction installed{};
        sigaction(SIGTERM, nullptr, &installed);
        EXPECT_NE(installed.sa_handler, &sentinelHandler);
    }
    struct sigaction restored{};
    sigaction(SIGTERM, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, &sentinelHandler);
    sigaction(SIGTERM, &original, nullptr);
}

} // namespace
} // namespace Pravik::Platform
