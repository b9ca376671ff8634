/*
 * Checks how the runner builds AUT command lines from AutLaunchSettings. Each attach, start and
 * run list is compared, as a QVariantList, with a fixed head plus a per-case tail.
 * mergedLauncherArguments is checked with default and own device-id entries. environmentArguments
 * is checked reading a key = value file first and then the given variables, each emitted with a
 * "$$$" prefix.
 */
#include "runner/autarguments.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Pravik {
namespace {

// The attach arguments of base() for appid 7 and "app --x".
QVariantList attachHead()
{
    // Eleven entries. The attach list keeps only the first five, ending with "--runnerid" and 7;
    // start and run lists keep all of them.
    return {QStringLiteral("app --x"), QStringLiteral("/group"), QStringLiteral("--remote"), QStringLiteral("--runnerid"), 7,
            QStringLiteral("--testsuitename"), QStringLiteral("suite_a"), QStringLiteral("--testcasename"),
            QStringLiteral("tst_one"), QStringLiteral("--testcasedir"), QStringLiteral("/tests/suite_a/tst_one")};
}

AutLaunchSettings base()
{
    AutLaunchSettings settings;
    settings.settingsGroup = QStringLiteral("/group");
    settings.testSuiteName = QStringLiteral("suite_a");
    settings.testCaseName = QStringLiteral("tst_one");
    settings.testCaseDirectory = QStringLiteral("/tests/suite_a/tst_one");
    // Port 4711 is what start lists use when their port argument is 0 or -1, as the cases below
    // show.
    settings.serverPort = 4711;
    return settings;
}

// Selects which builder a case calls.
enum class List { Attach, Start, Run };

struct ArgumentCase
{
    const char *label;
    List list;
    int port;
    // May be empty for a case that needs no change; AreBuiltInOrder checks before calling it.
    std::function<void(AutLaunchSettings &)> configure;
    // What follows the attach head (for Attach: replaces its wrapper-and-later part).
    QVariantList tail;
};

class AutArguments : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(AutArguments, AreBuiltInOrder)
{
    const ArgumentCase &c = GetParam();
    AutLaunchSettings settings = base();
    if (c.configure)
        c.configure(settings);
    ArgumentList args;
    switch (c.list) {
    case List::Attach:
        args = attachArguments(settings, 7, QStringLiteral("app --x"));
        break;
    case List::Start:
        args = startArguments(settings, 7, QStringLiteral("app --x"), c.port);
        break;
    case List::Run:
        args = runArguments(settings, 7, QStringLiteral("app --x"));
        break;
    }
    // mid(0, 5) stops after the runner id; attach cases give the rest themselves in tail.
    QVariantList expected = c.list == List::Attach ? attachHead().mid(0, 5) : attachHead();
    expected += c.tail;
    EXPECT_EQ(args.toVariantList(), expected);
}

const QString kCwd = QStringLiteral("--cwd");
// In the expected lists, "@app" follows "--cwd" whenever settings.cwd is empty.
const QString kApp = QStringLiteral("@app");

// The order shown is --port, --hook-subprocesses, --use-whitelist, --launcher, one --launcherarg
// per argument, --url, then --cwd. Attach puts a --wrapper per wrapper and --debugLog before
// repeating the test names, and appends the environment entries unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lists, AutArguments,
    ::testing::Values(
        ArgumentCase{"AttachWithWrappersDebugLogAndEnvironment", List::Attach, 0,
                     [](AutLaunchSettings &s) {
                         s.wrappers = QStringList{QStringLiteral("Qt"), QStringLiteral("Web")};
                         s.debugLogOptions = QStringLiteral("xf");
                         s.environment = QStringList{QStringLiteral("$$$A=1"), QStringLiteral("$$$B=x y")};
                     },
                     {QStringLiteral("--wrapper"), QStringLiteral("Qt"), QStringLiteral("--wrapper"), QStringLiteral("Web"),
                      QStringLiteral("--debugLog"), QStringLiteral("xf"), QStringLiteral("--testsuitename"),
                      QStringLiteral("suite_a"), QStringLiteral("--testcasename"), QStringLiteral("tst_one"),
                      QStringLiteral("--testcasedir"), QStringLiteral("/tests/suite_a/tst_one"), QStringLiteral("$$$A=1"),
                      QStringLiteral("$$$B=x y")}},
        ArgumentCase{"StartOnTheServersPortInTheProgramsDirectory", List::Start, 0, nullptr,
                     {QStringLiteral("--port"), 4711, kCwd, kApp}},
        ArgumentCase{"StartWithEverything", List::Start, 5000,
                     [](AutLaunchSettings &s) {
                         s.hookSubprocesses = true;
                         s.useWhiteList = true;
                         s.launcher = QStringLiteral("valgrind");
                         s.defaultLauncher = QStringLiteral("unused");
                         s.launcherArguments = QStringList{QStringLiteral("--tool=memcheck"), QStringLiteral("-q")};
                         s.url = QStringLiteral("http://localhost/");
                         s.cwd = QStringLiteral("/work");
                     },
                     {QStringLiteral("--port"), 5000, QStringLiteral("--hook-subprocesses"), QStringLiteral("--use-whitelist"),
                      QStringLiteral("--launcher"), QStringLiteral("valgrind"), QStringLiteral("--launcherarg"),
                      QStringLiteral("--tool=memcheck"), QStringLiteral("--launcherarg"), QStringLiteral("-q"),
                      QStringLiteral("--url"), QStringLiteral("http://localhost/"), kCwd, QStringLiteral("/work")}},
        ArgumentCase{"StartWithTheDefaultLauncher", List::Start, -1,
                     [](AutLaunchSettings &s) { s.defaultLauncher = QStringLiteral("xvfb-run"); },
                     {QStringLiteral("--port"), 4711, QStringLiteral("--launcher"), QStringLiteral("xvfb-run"), kCwd, kApp}},
        // Wrappers the test settings give for this AUT replace any launcher.
        ArgumentCase{"StartWithTheAutsOwnWrappers", List::Start, 0,
                     [](AutLaunchSettings &s) {
                         // Both the launcher and its arguments are dropped.
                         s.testSettingsHaveWrappers = true;
                         s.launcher = QStringLiteral("valgrind");
                         s.launcherArguments = QStringList{QStringLiteral("-q")};
                     },
                     {QStringLiteral("--port"), 4711, kCwd, kApp}},
        ArgumentCase{"RunEndsWithTheWorkingDirectoryAgain", List::Run, 0,
                     [](AutLaunchSettings &s) { s.disableEventCompression = true; },
                     {QStringLiteral("--port"), 4711, kCwd, kApp, kCwd, kApp}},
        ArgumentCase{"RunWhileRecording", List::Run, 0,
                     [](AutLaunchSettings &s) {
                         // Recording adds --record and then --disableEventCompression between the
                         // two --cwd pairs.
                         s.recording = true;
                         s.disableEventCompression = true;
                         s.cwd = QStringLiteral("/work");
                     },
                     {QStringLiteral("--port"), 4711, kCwd, QStringLiteral("/work"), QStringLiteral("--record"),
                      QStringLiteral("--disableEventCompression"), kCwd, QStringLiteral("/work")}}),
    [](const ::testing::TestParamInfo<ArgumentCase> &param) { return std::string(param.param.label); });

struct LauncherCase
{
    const char *label;
    QStringList defaults;
    QStringList own;
    QStringList expected;
};

class MergedLauncherArguments : public ::testing::TestWithParam<LauncherCase>
{
};

TEST_P(MergedLauncherArguments, PutTheDefaultsFirst)
{
    EXPECT_EQ(mergedLauncherArguments(GetParam().defaults, GetParam().own), GetParam().expected);
}

// Own arguments follow the defaults. An own "--device-id=..." removes only the first default
// device entry, so d2 stays before "--device-id=mine".
INSTANTIATE_TEST_SUITE_P(
    Cases, MergedLauncherArguments,
    ::testing::Values(
        LauncherCase{"NoDefaults", {}, {"--device-id=a", "-v"}, {"--device-id=a", "-v"}},
        LauncherCase{"OwnWithoutDevice", {"--device-id=d", "-x"}, {"-v"}, {"--device-id=d", "-x", "-v"}},
        LauncherCase{"OwnDeviceReplacesTheFirstDefaultDevice",
                     {"-x", "--device-id=d1", "--device-id=d2"},
                     {"--device-id=mine"},
                     {"-x", "--device-id=d2", "--device-id=mine"}},
        // Only a whole "--device-id=..." entry names a device.
        LauncherCase{"SimilarEntriesAreNoDevice", {"x--device-id=d", "--device-id"}, {"--device-id=mine"},
                     {"x--device-id=d", "--device-id", "--device-id=mine"}}),
    [](const ::testing::TestParamInfo<LauncherCase> &param) { return std::string(param.param.label); });

TEST(EnvironmentArguments, FileEntriesThenVariables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("env.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The comment line is skipped and blanks around '=' are trimmed. B's $(A) expands to A's
    // value, giving "one two 3".
    file.write("# comment\nZ_LAST = z\nA = one two \nB=$(A)3\n");
    file.close();

    QString error;
    // Sorted by key; values keep their inner and trailing blanks.
    EXPECT_EQ(environmentArguments(path, {QStringLiteral("V=1")}, &error),
              (QStringList{QStringLiteral("$$$A=one two "), QStringLiteral("$$$B=one two 3"), QStringLiteral("$$$Z_LAST=z"),
                           QStringLiteral("$$$V=1")}));
    // Success leaves error empty.
    EXPECT_TRUE(error.isEmpty());
    // An empty path means no file, so only the variables are emitted.
    EXPECT_EQ(environmentArguments(QString(), {QStringLiteral("V=1")}, &error), QStringList{QStringLiteral("$$$V=1")});
}

TEST(EnvironmentArguments, AFileThatDoesNotParseAddsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("env.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "BAD value" has no '=', so the whole file is dropped, GOOD included, and error names the
    // problem.
    file.write("GOOD = 1\nBAD value\n");
    file.close();

    QString error;
    EXPECT_EQ(environmentArguments(path, {QStringLiteral("V=1")}, &error), QStringList{QStringLiteral("$$$V=1")});
    EXPECT_TRUE(error.contains(QStringLiteral("Expected '='"))) << qPrintable(error);
}

} // namespace
} // namespace Pravik
