// A JavaScript test case run in-process against the Runner, whose remote object model talks
// to a scripted AUT: properties are read and written, methods called, objects cast and
// compared, all as requests to the AUT.

#include "interpreter/scripttestcase.h"
#include "testlib/testresult.h"

#include "remotemodelfixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Pravik;
using namespace Pravik::Testing;

namespace {

class RemoteScriptTest : public RemoteModelTest
{
protected:
    // Runs main() of the script; the texts of its results that are not passes.
    QStringList run(const QString &script)
    {
        // Truncated, so a second run in the same test replaces the script rather than appending to
        // it.
        const QString path = m_dir.filePath(QStringLiteral("test.js"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(script.toUtf8());
        file.close();
        m_result.start(QStringLiteral("tst_remote"), QDir(m_dir.path()), QString(), QString());
        {
            // The test case has its own scope, so it is gone before the record below is read.
            ScriptTestCase testCase(&m_result, QDir(m_dir.path()), m_runner->facets(), QStringList());
            EXPECT_TRUE(testCase.load(path, Debugger::NoDebugging));
            EXPECT_TRUE(testCase.evaluate(script));
            testCase.run(false);
        }
        QStringList problems;
        // Only the last test case is read; passes add to m_passes, which sums over runs. Log and
        // EndOfTest entries are skipped; any other entry comes back as "type message (detail)",
        // the type given as its number.
        for (const ResultEntry &entry : m_result.record().testCases.back().entries) {
            if (entry.type == ResultType::Pass)
                ++m_passes;
            else if (entry.type != ResultType::Log && entry.type != ResultType::EndOfTest)
                problems << QStringLiteral("%1 %2 (%3)").arg(static_cast<int>(entry.type)).arg(entry.message, entry.detail);
        }
        return problems;
    }

    TestResult m_result;
    int m_passes = 0;
};

TEST_F(RemoteScriptTest, AScriptUsesAnAutObjectThroughTheRemoteModel)
{
    // Each request the script causes needs an answer here; the next test shows a request left
    // unanswered turning into a script error.
    answer(QStringLiteral("objectFind"), [this](const ArgumentList &) { return reference(12, 7); });
    answer(QStringLiteral("objectIsNull"), [](const ArgumentList &) { return false; });
    answer(QStringLiteral("getProperty"), [this](const ArgumentList &) { return reference(20, 9); });
    answer(QStringLiteral("objectToString"), [](const ArgumentList &) { return QStringLiteral("OK"); });
    answer(QStringLiteral("createPrimitive"), [this](const ArgumentList &) { return reference(21, 9); });
    answer(QStringLiteral("setProperty"), [](const ArgumentList &) { return true; });
    answer(QStringLiteral("invoke"), [](const ArgumentList &) { return QVariant(); });
    answer(QStringLiteral("objectCastTo"), [](const ArgumentList &) { return 5; });

    const QStringList problems = run(QStringLiteral(R"JS(
function main() {
    var button = findObject("{type='QPushButton' text='OK'}");
    test.compare(button.text, "OK");
    button.text = "Cancel";
    button.click();
    test.compare(className(cast(button, "QWidget")), "QWidget");
    test.compare(findObject("{type='QPushButton'}"), button);
}
)JS"));
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));
    // One pass for each test.compare in main.
    EXPECT_EQ(m_passes, 3);

    ASSERT_EQ(calls(QStringLiteral("getProperty")).size(), 1u);
    // Reading button.text asks getProperty of object 12; the reply, reference 20, then becomes
    // "OK" through objectToString.
    EXPECT_EQ(calls(QStringLiteral("getProperty"))[0].args, ArgumentList({12, 1}));
    ASSERT_EQ(calls(QStringLiteral("createPrimitive")).size(), 1u);
    // Writing "Cancel" first makes a char* primitive in the AUT; its reply, reference 21, is the
    // value setProperty gets next, after object 12 and the same 1 that getProperty used.
    EXPECT_EQ(calls(QStringLiteral("createPrimitive"))[0].args, ArgumentList({QStringLiteral("char*"), QStringLiteral("Cancel")}));
    ASSERT_EQ(calls(QStringLiteral("setProperty")).size(), 1u);
    EXPECT_EQ(calls(QStringLiteral("setProperty"))[0].args, ArgumentList({12, 1, 21}));
    ASSERT_EQ(calls(QStringLiteral("invoke")).size(), 1u);
    EXPECT_EQ(calls(QStringLiteral("invoke"))[0].args, ArgumentList({12, 2}));
    EXPECT_EQ(calls(QStringLiteral("objectCastTo"))[0].args, ArgumentList({12, 5}));
}

TEST_F(RemoteScriptTest, AFailingAutCallIsAScriptErrorWithTheReason)
{
    // No setProperty answer is given, so the property write is the one step that cannot complete.
    answer(QStringLiteral("objectFind"), [this](const ArgumentList &) { return reference(12, 7); });
    answer(QStringLiteral("objectIsNull"), [](const ArgumentList &) { return false; });
    answer(QStringLiteral("createPrimitive"), [this](const ArgumentList &) { return reference(21, 9); });
    const QStringList problems = run(QStringLiteral(R"JS(
function main() {
    var button = findObject("{type='QPushButton'}");
    button.text = "x";
}
)JS"));
    ASSERT_EQ(problems.size(), 1) << qPrintable(problems.join('\n'));
    // The one problem carries the reason the AUT call failed.
    EXPECT_TRUE(problems[0].contains(QStringLiteral("Timeout in property set."))) << qPrintable(problems[0]);
}

} // namespace
