/*
 * Checks the hook's lifecycle requests through the shared hook fixture. Process facts from getPID,
 * autInfo, getCWD and the memory and time queries are compared against Qt's own view of the
 * running process. requestAnswer must reply to the id that asked. testDataCleanup must run
 * registered cleanups only once.
 */
#include "hooktestsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class LifecycleHandlersTest : public Testing::HookFixture
{
};

TEST_F(LifecycleHandlersTest, TheApplicationDescribesItself)
{
    EXPECT_EQ(value(QStringLiteral("getPID")).toLongLong(), QCoreApplication::applicationPid());
    // startTime is milliseconds since the epoch, so it must be positive and no later than now.
    const qint64 start = value(QStringLiteral("autInfo"), {QStringLiteral("startTime")}).toLongLong();
    EXPECT_GT(start, 0);
    EXPECT_LE(start, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(value(QStringLiteral("autInfo"), {QStringLiteral("arguments")}).toStringList(), QCoreApplication::arguments());
    // The variable is set after the hook started, so a correct answer shows autInfo reads the
    // environment at request time.
    qputenv("PRAVIK_HOOK_TEST_VARIABLE", "here");
    EXPECT_EQ(value(QStringLiteral("autInfo"), {QStringLiteral("environmentVariable"), QStringLiteral("PRAVIK_HOOK_TEST_VARIABLE")}).toString(),
              QStringLiteral("here"));
    // An unset variable answers an empty string, not a failed call.
    EXPECT_EQ(value(QStringLiteral("autInfo"), {QStringLiteral("environmentVariable"), QStringLiteral("PRAVIK_HOOK_TEST_UNSET")}).toString(),
              QString());
    EXPECT_EQ(value(QStringLiteral("getCWD")).toString(), QDir::currentPath());
    EXPECT_FALSE(value(QStringLiteral("getOSName")).toString().isEmpty());
    EXPECT_GT(value(QStringLiteral("getUsedMemory")).toLongLong(), 0);
    EXPECT_GE(value(QStringLiteral("getTotalTime")).toLongLong(), 0);
    EXPECT_EQ(value(QStringLiteral("getUsedMemory")).userType(), QMetaType::LongLong);

    // An unknown autInfo topic, a missing topic and an unknown request name each fail the call
    // itself.
    EXPECT_TRUE(call(QStringLiteral("autInfo"), {QStringLiteral("colour")}).failed());
    EXPECT_TRUE(call(QStringLiteral("autInfo"), {}).failed());
    EXPECT_TRUE(call(QStringLiteral("noSuchRequest")).failed());
}

TEST_F(LifecycleHandlersTest, RequestAnswerIsAnsweredToTheAsker)
{
    // The first field is the asker's id; the peer records every outgoing message, so the reply's
    // "to" must echo -1 and then 4.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("requestAnswer"), {}});
    context.dispatcher().send(HookRequest{4, QStringLiteral("requestAnswer"), {}});
    ASSERT_EQ(peer.sent.size(), 2u);
    EXPECT_EQ(peer.sent[0].name, QStringLiteral("answer"));
    EXPECT_EQ(peer.sent[0].to, -1);
    EXPECT_EQ(peer.sent[1].to, 4);
}

TEST_F(LifecycleHandlersTest, TestDataCleanupRunsWhatModulesLeftOnce)
{
    int runs = 0;
    context.addTestDataCleanup([&runs] { ++runs; });
    context.dispatcher().send(HookRequest{-1, QStringLiteral("testDataCleanup"), {}});
    // The second request finds nothing left, because a cleanup is dropped once it has run.
    context.dispatcher().send(HookRequest{-1, QStringLiteral("testDataCleanup"), {}});
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace Pravik
