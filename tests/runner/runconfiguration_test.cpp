/*
 * Checks how RunConfiguration::applyTestCaseOptions lays the per-test-case options over a
 * configuration that already holds suite values. Each test builds a fresh configuration, either
 * the suite-like one from suiteConfigured or a default one. It then applies a TestCaseOptions and
 * compares each field against the suite value or the option value it should now hold. The cases
 * cover options left unset, options that replace the suite's values, the object-map fallback, and
 * a rejected scenario index together with its error text.
 */
#include "runner/runconfiguration.h"
#include "runner/testcaseoptions.h"

#include <gtest/gtest.h>

namespace Pravik::Testing {
namespace {

// What a suite.conf left in the configuration before the command line is laid over it.
RunConfiguration suiteConfigured()
{
    // Every field gets a value that differs from the options used below, so an option that wrongly
    // overwrote it would show up as a mismatch.
    RunConfiguration configuration;
    configuration.cwd = QStringLiteral("@app");
    configuration.objectMapFileName = QStringLiteral("/suite/names.map");
    configuration.defaultWrappers = QStringList{QStringLiteral("Qt")};
    configuration.environmentFile = QFileInfo(QStringLiteral("/suite/env.txt"));
    configuration.environmentVariables = QStringList{QStringLiteral("CLASSPATH=/opt/lib")};
    configuration.explicitAutStart = true;
    // Version 3 is chosen to differ from the 5 that the override test passes in.
    configuration.testSuiteVersion = 3;
    return configuration;
}

TEST(RunConfiguration, OptionsNotGivenLeaveWhatTheSuiteConfigured)
{
    // Only the script path is set; the test treats every other option at its default as not given.
    TestCaseOptions options;
    options.scriptPath = QStringLiteral("/suite/tst_a/test.js");
    RunConfiguration configuration = suiteConfigured();
    QString error;
    // On failure the error text is streamed into the assertion message, so a refused apply shows
    // its reason.
    ASSERT_TRUE(configuration.applyTestCaseOptions(options, &error)) << qPrintable(error);

    // applyTestCaseOptions changed configuration in place, so a second, untouched copy supplies
    // the expected suite values.
    const RunConfiguration suite = suiteConfigured();
    // The script path is kept as a QFileInfo, so filePath() must give back the same string that
    // was passed in.
    EXPECT_EQ(configuration.testCaseScript.filePath(), options.scriptPath);
    EXPECT_EQ(configuration.cwd, suite.cwd);
    EXPECT_EQ(configuration.objectMapFileName, suite.objectMapFileName);
    EXPECT_EQ(configuration.defaultWrappers, suite.defaultWrappers);
    EXPECT_EQ(configuration.environmentFile, suite.environmentFile);
    EXPECT_EQ(configuration.environmentVariables, suite.environmentVariables);
    // The switch can only turn implicit start off, never back on.
    EXPECT_TRUE(configuration.explicitAutStart);
    EXPECT_EQ(configuration.testSuiteVersion, 3);
}

TEST(RunConfiguration, GivenOptionsOverrideTheSuite)
{
    TestCaseOptions options;
    options.cwd = QStringLiteral("/work");
    options.objectMap = QStringLiteral("mine.map");
    options.wrappers = QStringList{QStringLiteral("Web")};
    options.environmentFile = QStringLiteral("other.env");
    options.environmentVariables = QStringList{QStringLiteral("A=1")};
    options.suiteVersion = 5;
    options.snoozeFactor = 2.5;
    options.retry = 2;
    options.ide = true;
    options.videoCapture = true;
    options.disableTimeSync = true;
    options.applicationLauncher = QStringLiteral("valgrind");
    options.applicationLauncherArgs = QStringList{QStringLiteral("-q")};
    options.resultDirectory = QStringLiteral("/results");
    options.scriptArguments = QStringList{QStringLiteral("x")};
    options.tags = QStringList{QStringLiteral("smoke")};
    // The indices are given out of order to show that they are kept in the given order, not
    // sorted: {2, 0} is expected.
    options.scenarioIndices = QStringList{QStringLiteral("2"), QStringLiteral("0")};
    RunConfiguration configuration = suiteConfigured();
    QString error;
    ASSERT_TRUE(configuration.applyTestCaseOptions(options, &error)) << qPrintable(error);

    EXPECT_EQ(configuration.cwd, options.cwd);
    EXPECT_EQ(configuration.objectMapFileName, options.objectMap);
    EXPECT_EQ(configuration.defaultWrappers, options.wrappers);
    // The option is a plain string, but the configuration holds a QFileInfo, so the expected value
    // is wrapped the same way.
    EXPECT_EQ(configuration.environmentFile, QFileInfo(options.environmentFile));
    // The command line's variables replace the suite's, CLASSPATH included.
    EXPECT_EQ(configuration.environmentVariables, options.environmentVariables);
    EXPECT_EQ(configuration.testSuiteVersion, 5);
    EXPECT_EQ(configuration.snoozeFactor, 2.5);
    EXPECT_EQ(configuration.retryCount, 2u);
    EXPECT_TRUE(configuration.ideMode);
    EXPECT_TRUE(configuration.videoCapture);
    EXPECT_TRUE(configuration.disableTimeSynchronization);
    // No option here touches event compression, so it is expected to stay false.
    EXPECT_FALSE(configuration.disableEventCompression);
    EXPECT_EQ(configuration.launcher, options.applicationLauncher);
    EXPECT_EQ(configuration.launcherArguments, options.applicationLauncherArgs);
    EXPECT_EQ(configuration.resultDirectory, options.resultDirectory);
    EXPECT_EQ(configuration.scriptArguments, options.scriptArguments);
    EXPECT_EQ(configuration.tags, options.tags);
    EXPECT_EQ(configuration.scenarioIndices, (std::vector<unsigned>{2, 0}));
}

TEST(RunConfiguration, TheObjectMapFallsBackToTheSuiteFolderOnlyWhenNothingNamesOne)
{
    struct Case
    {
        QString suiteMap;
        QString optionMap; // null: --objectmap not given
        QString expected;
    };
    // The four cases trace the precedence. With no suite map and no option, the result is
    // "../objects.map". A suite map alone is kept. A given option wins. An option given as an
    // empty, non-null string yields an empty name, so a null string and an empty string must stay
    // distinct in TestCaseOptions.
    const Case cases[] = {
        {QString(), QString(), QStringLiteral("../objects.map")},
        {QStringLiteral("/suite/names.map"), QString(), QStringLiteral("/suite/names.map")},
        {QStringLiteral("/suite/names.map"), QStringLiteral("mine.map"), QStringLiteral("mine.map")},
        // Given empty on purpose: the run has no object map file.
        {QStringLiteral("/suite/names.map"), QStringLiteral(""), QStringLiteral("")},
    };
    for (const Case &c : cases) {
        // A fresh default configuration for each case, so the only suite input is the map name.
        RunConfiguration configuration;
        configuration.objectMapFileName = c.suiteMap;
        TestCaseOptions options;
        options.objectMap = c.optionMap;
        // A null error pointer is passed to show that callers that do not want the message may
        // omit it.
        ASSERT_TRUE(configuration.applyTestCaseOptions(options, nullptr));
        // The streamed suite and option maps label which case failed.
        EXPECT_EQ(configuration.objectMapFileName, c.expected) << qPrintable(c.suiteMap + " / " + c.optionMap);
    }
}

TEST(RunConfiguration, AnInvalidScenarioIndexIsRefusedWithItsMessage)
{
    TestCaseOptions options;
    // The second entry is not a number, so the whole list is refused.
    options.scenarioIndices = QStringList{QStringLiteral("1"), QStringLiteral("two")};
    RunConfiguration configuration;
    QString error;
    EXPECT_FALSE(configuration.applyTestCaseOptions(options, &error));
    EXPECT_EQ(error, QStringLiteral("Passed an invalid scenario ID"));
    // Even the valid "1" before the bad entry is not kept: a refused list leaves no indices at
    // all.
    EXPECT_TRUE(configuration.scenarioIndices.empty());
}

} // namespace
} // namespace Pravik::Testing
