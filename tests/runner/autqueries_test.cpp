// What a script asks about an AUT and the input it synthesises there, against a scripted
// AUT on the real IPC library: the exact requests, and what their answers become.

#include "runner/autqueries.h"

#include "objectmodel/inspector.h"
#include "platform/standardinput.h"

#include "remotemodelfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace Pravik::Testing {
namespace {

class AutQueriesTest : public RemoteModelTest
{
};

// Each row gives the request name the AUT must receive, the arguments it must carry, the scripted
// answer, the query that triggers it, and the value that query must return after conversion.
TEST_F(AutQueriesTest, EachQueryAsksTheContextsAutAndConvertsTheAnswer)
{
    struct Row
    {
        const char *message;
        ArgumentList expectedArgs;
        QVariant answer;
        std::function<QVariant()> ask;
        QVariant expected;
    };
    const SharedPtr<ApplicationContext> context = m_aut->context;
    Runner &runner = *m_runner;
    // getUsedMemory is answered with text but must come back as a qint64, which tests the
    // conversion and not only the transport. getTotalTime is already answered with a number.
    const std::vector<Row> rows{
        {"autInfo", {QStringLiteral("environmentVariable"), QStringLiteral("LANG")}, QStringLiteral("C.UTF-8"),
         [&] { return QVariant(runner.autQueries().environmentVariable(context, QStringLiteral("LANG"))); },
         QStringLiteral("C.UTF-8")},
        {"getCWD", {}, QStringLiteral("/srv/app"), [&] { return QVariant(runner.autQueries().currentWorkingDirectory(context)); },
         QStringLiteral("/srv/app")},
        {"readStdout", {}, QStringLiteral("out\n"), [&] { return QVariant(runner.autQueries().readStdout(context)); },
         QStringLiteral("out\n")},
        {"readStderr", {}, QStringLiteral("err\n"), [&] { return QVariant(runner.autQueries().readStderr(context)); },
         QStringLiteral("err\n")},
        {"getOSName", {}, QStringLiteral("Linux"), [&] { return QVariant(runner.autQueries().osName(context)); },
         QStringLiteral("Linux")},
        // Sizes beyond 32 bits survive.
        {"getUsedMemory", {}, QStringLiteral("5000000000"), [&] { return QVariant(runner.autQueries().usedMemory(context)); },
         QVariant(qint64(5000000000))},
        {"getTotalTime", {}, qint64(1234), [&] { return QVariant(runner.autQueries().totalTime(context)); }, QVariant(qint64(1234))},
        {"keyPress", {QStringLiteral("Ctrl+A"), true}, true,
         [&] { return QVariant(runner.autQueries().keyPress(QStringLiteral("Ctrl+A"), true)); }, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        const QVariant answerValue = row.answer;
        // The AUT is scripted to return the row's answer whatever arguments arrive. Clearing the
        // recorded calls first makes the size check count only this row's request.
        answer(QLatin1String(row.message), [answerValue](const ArgumentList &) { return answerValue; });
        m_aut->handler.calls.clear();
        EXPECT_EQ(row.ask(), row.expected);
        const std::vector<Message> seen = calls(QLatin1String(row.message));
        // Each query must send exactly one request; a retry or a second round trip would fail
        // here.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].args, row.expectedArgs);
    }
}

TEST_F(AutQueriesTest, MousePressGoesToTheAutOfTheObjectWithEveryArgumentInOrder)
{
    answer(QStringLiteral("mousePress"), [](const ArgumentList &) { return true; });
    // A null object is refused before anything is sent, and the reason is left as Inspector's last
    // error.
    EXPECT_FALSE(m_runner->autQueries().mousePress(SharedPtr<Object>(), 0, 0, 1, 0, 1, false, false));
    EXPECT_EQ(Inspector::self()->lastError(), QStringLiteral("Cannot press the mouse: no object given"));

    // The 42 given here is the value that later leads the mousePress arguments.
    const SharedPtr<Object> button = object(42, 7);
    ASSERT_TRUE(button);
    // Another AUT is current: the object's own AUT still gets the press.
    FakeAut *other = addAut(QStringLiteral("other"));
    ASSERT_TRUE(other);
    // Making the other AUT current shows that the press is routed by the object's own AUT, not by
    // the current context.
    ASSERT_TRUE(m_runner->applications().setApplicationContext(other->context));

    EXPECT_TRUE(m_runner->autQueries().mousePress(button, 3, 4, 1, 2, 2, false, true));
    const std::vector<Message> seen = calls(QStringLiteral("mousePress"));
    ASSERT_EQ(seen.size(), 1u);
    // The object's 42 comes first, then the seven position, button and flag arguments exactly in
    // the order they were passed.
    EXPECT_EQ(seen[0].args, ArgumentList({42, 3, 4, 1, 2, 2, false, true}));
    EXPECT_TRUE(other->handler.calls.empty());

}

TEST_F(AutQueriesTest, AddressProcessAndTypeComeFromTheRunnersOwnRecords)
{
    EXPECT_EQ(m_runner->autQueries().hostForContext(m_aut->context), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(m_runner->autQueries().portForContext(m_aut->context), m_server->port());
    EXPECT_EQ(m_runner->autQueries().processId(m_aut->context), 1000 + m_appId);

    // A copy of the context answers with the listed one's process id.
    const SharedPtr<ApplicationContext> copy(new ApplicationContext(m_appId, QStringLiteral("addressbook")));
    // The copy never had its pid set, yet it answers 1000 + m_appId, so the answer comes from the
    // listed context with the same app id.
    EXPECT_EQ(m_runner->autQueries().processId(copy), 1000 + m_appId);
    EXPECT_EQ(m_runner->autQueries().processId(ApplicationContext::empty()), -1);

    // The expectations rely on the fixture's AUT reporting QPushButton and not QTreeView.
    EXPECT_TRUE(m_runner->autQueries().applicationContextHasType(m_aut->context, QStringLiteral("QPushButton")));
    EXPECT_FALSE(m_runner->autQueries().applicationContextHasType(m_aut->context, QStringLiteral("QTreeView")));
    EXPECT_FALSE(m_runner->autQueries().applicationContextHasType(ApplicationContext::empty(), QStringLiteral("QPushButton")));

    // Once the connection is closed, the address queries give an empty host and port 0 instead of
    // stale values.
    m_aut->socket->close();
    EXPECT_EQ(m_runner->autQueries().hostForContext(m_aut->context), QString());
    EXPECT_EQ(m_runner->autQueries().portForContext(m_aut->context), 0);
}

TEST_F(AutQueriesTest, AGoneAutIsNotAskedAndGivesTheNeutralAnswer)
{
    const SharedPtr<ApplicationContext> context = m_aut->context;
    m_runner->applications().removeApplicationContext(m_appId);
    m_aut->handler.calls.clear();
    // After removal, the kept SharedPtr still exists, but the queries answer -1 or an empty
    // string.
    EXPECT_EQ(m_runner->autQueries().usedMemory(context), -1);
    EXPECT_EQ(m_runner->autQueries().osName(context), QString());
    // A null context gets the same neutral empty answer.
    EXPECT_EQ(m_runner->autQueries().environmentVariable(SharedPtr<ApplicationContext>(), QStringLiteral("X")), QString());
    EXPECT_EQ(m_runner->autQueries().processId(context), -1);
    // None of the queries above reached the AUT.
    EXPECT_TRUE(m_aut->handler.calls.empty());
}

TEST_F(AutQueriesTest, AnAutThatDoesNotAnswerEndsTheRun)
{
    // No answer is set up for the request: the AUT fails it.
    EXPECT_EQ(m_runner->autQueries().currentWorkingDirectory(m_aut->context), QString());
    // The failed request shows up only in the run's log, marked as the AUT having stopped
    // responding.
    EXPECT_TRUE(loggedPart(QStringLiteral("(AUT stopped responding)"))) << qPrintable(logText());
}

TEST(StandardInput, ReportsWaitingDataAndTheEndWithoutBlocking)
{
    // fds[0] is the read end of the pipe and fds[1] the write end.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(descriptorHasInput(fds[0]));
    ASSERT_EQ(::write(fds[1], "x\n", 2), 2);
    EXPECT_TRUE(descriptorHasInput(fds[0]));
    char buffer[2];
    ASSERT_EQ(::read(fds[0], buffer, 2), 2);
    // Once both written bytes are read back, the pipe is empty again and reports no input.
    EXPECT_FALSE(descriptorHasInput(fds[0]));
    ::close(fds[1]);
    // The end of input is something a reader must see.
    EXPECT_TRUE(descriptorHasInput(fds[0]));
    ::close(fds[0]);
}

} // namespace
} // namespace Pravik::Testing
