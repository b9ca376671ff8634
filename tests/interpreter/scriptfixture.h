/*
 * Test fixture that runs scripts in-process against FakeRunner and a ScriptInspector installed as
 * the inspector implementation. SetUp installs the inspector and starts a TestResult in a
 * temporary directory. load writes the script to test.js there, then builds a new ScriptTestCase
 * and loads and evaluates it; run also runs it. The helpers read the entries of the last recorded
 * test case, filter them by type, and format the errors for assertion messages. TearDown destroys
 * the test case before it removes the inspector.
 */
#pragma once

#include "fakerunner.h"
#include "../support/scriptinspector.h"

#include "objectmodel/qtprinters.h"

#include "interpreter/interpreter.h"
#include "interpreter/scripttestcase.h"
#include "objectmodel/inspector.h"
#include "testlib/testresult.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {

// Lets gtest print a LineInfo in failure messages as file:line.
inline void PrintTo(const LineInfo &line, std::ostream *out)
{
    *out << line.fileName().toStdString() << ':' << line.lineNumber();
}

// Runs test scripts in-process against the fake runner and the fake object model.
class ScriptFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QJSEngine needs an application object; the runner normally owns it.
        static int argc = 1;
        static char name[] = "interpreter_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Inspector::self()->setInspectorInterfaceImpl(&inspector);
        result.start(QStringLiteral("tst_script"), QDir(dir.path()), QString(), QString());
    }

    // The test case is released while the fake inspector is still installed.
    void TearDown() override
    {
        testCase.reset();
        Inspector::self()->setInspectorInterfaceImpl(nullptr);
    }

    QString write(const QString &name, const QString &text)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        // EXPECT, not ASSERT, because the helper returns a value. Truncate makes a second write
        // replace the earlier script.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return path;
    }

    // Loads and evaluates the script; false when that already failed.
    bool load(const QString &script)
    {
        scriptPath = write(QStringLiteral("test.js"), script);
        testCase = std::make_unique<ScriptTestCase>(&result, QDir(dir.path()), runner.facets(), QStringList());
        // Short-circuit: evaluate runs only after a successful load.
        return testCase->load(scriptPath, Debugger::NoDebugging) && testCase->evaluate(script);
    }

    bool run(const QString &script) { return load(script) && testCase->run(false); }

    // Reads the last test case in the record, so call it only after one has been recorded.
    const std::vector<ResultEntry> &entries() const { return result.record().testCases.back().entries; }

    std::vector<ResultEntry> entriesOf(ResultType type) const
    {
        std::vector<ResultEntry> found;
        for (const ResultEntry &entry : entries())
            if (entry.type == type)
                found.push_back(entry);
        return found;
    }

    // One line per error, with its line number, meant for streaming after an assertion.
    QString errors() const
    {
        QString text;
        for (const ResultEntry &entry : entriesOf(ResultType::Error))
            text += entry.message + QStringLiteral(" at line %1\n").arg(entry.location().lineNumber());
        return text;
    }

    QTemporaryDir dir;
    TestResult result;
    FakeRunner runner;
    ScriptInspector inspector;
    std::unique_ptr<ScriptTestCase> testCase;
    QString scriptPath;
};

} // namespace Pravik
