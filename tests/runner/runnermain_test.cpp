// runnerMain in this process, to see the settings and environment it leaves for the mode
// drivers and for every process a mode starts.

#include "runner/runner.h"
#include "runner/runnermain.h"
#include "support/scopedenvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pravik {
namespace {

// Each test starts with the runner's static settings cleared and without the three PRAVIKRUNNER
// variables. Both are restored afterwards.
class RunnerMainEnvironment : public ::testing::Test
{
protected:
    void SetUp() override { resetRunnerSettings(); }
    void TearDown() override { resetRunnerSettings(); }

    // These settings are static, so without this reset one test's values would reach the next.
    static void resetRunnerSettings()
    {
        Runner::setServerHost(QString());
        Runner::setServerPort(0);
        Runner::setSettingsGroup(QString());
        Runner::setDebugLogOptions(QString());
    }

    // Runs with --version after the given global options, which prints and exits 0.
    static int run(std::vector<std::string> globalOptions)
    {
        // The program name goes first as argv[0]. --version goes last, so the global options are
        // handled before runnerMain prints and returns 0.
        globalOptions.insert(globalOptions.begin(), "pravikrunner");
        globalOptions.push_back("--version");
        std::vector<char *> argv;
        // argv points into the strings of the by-value parameter, which stay alive until
        // runnerMain returns. The list ends with the null pointer argv conventionally has.
        for (std::string &argument : globalOptions)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        return runnerMain(int(globalOptions.size()), argv.data());
    }

private:
    // Each test starts without them and leaves them as they were.
    const ScopedEnvironment m_host{"PRAVIKRUNNER_HOST"};
    const ScopedEnvironment m_port{"PRAVIKRUNNER_PORT"};
    const ScopedEnvironment m_debugLog{"PRAVIKRUNNER_DEBUGLOG"};
};

TEST_F(RunnerMainEnvironment, DefaultsAreWrittenForChildProcesses)
{
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_HOST"), "127.0.0.1");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_PORT"), "4322");
    EXPECT_FALSE(qEnvironmentVariableIsSet("PRAVIKRUNNER_DEBUGLOG"));
    EXPECT_EQ(Runner::getServerHost(), "127.0.0.1");
    EXPECT_EQ(Runner::getServerPort(), 4322);
    EXPECT_TRUE(Runner::debugLogOptions().isNull());
}

TEST_F(RunnerMainEnvironment, OptionsAreStoredAndPassedOn)
{
    ASSERT_EQ(run({"--host", "aut-host.example", "-p", "5000", "-d", "pawl"}), 0);
    EXPECT_EQ(Runner::getServerHost(), "aut-host.example");
    EXPECT_EQ(Runner::getServerPort(), 5000);
    EXPECT_EQ(Runner::debugLogOptions(), "pawl");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_HOST"), "aut-host.example");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_PORT"), "5000");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_DEBUGLOG"), "pawl");
}

// Each inherited variable is taken as the value when its option is not given.
TEST_F(RunnerMainEnvironment, InheritedEnvironmentIsUsedWhenNoOptionIsGiven)
{
    qputenv("PRAVIKRUNNER_HOST", "inherited.example");
    qputenv("PRAVIKRUNNER_PORT", "4400");
    qputenv("PRAVIKRUNNER_DEBUGLOG", "awl");
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(Runner::getServerHost(), "inherited.example");
    EXPECT_EQ(Runner::getServerPort(), 4400);
    EXPECT_EQ(Runner::debugLogOptions(), "awl");
}

struct GroupCase
{
    const char *name;
    std::vector<std::string> options;
    QString expectedGroup;
};

class RunnerMainSettingsGroup : public RunnerMainEnvironment,
                                public ::testing::WithParamInterface<GroupCase>
{
};

// The group becomes empty when no group is given, when the group is "Default", or when it is an
// empty string. Any other name gets a leading slash, so "Nightly" becomes "/Nightly".
TEST_P(RunnerMainSettingsGroup, IsNormalised)
{
    ASSERT_EQ(run(GetParam().options), 0);
    EXPECT_EQ(Runner::getSettingsGroup(), GetParam().expectedGroup);
}

INSTANTIATE_TEST_SUITE_P(
    RunnerMain, RunnerMainSettingsGroup,
    ::testing::Values(GroupCase{"None", {}, ""},
                      GroupCase{"Default", {"--settingsGroup", "Default"}, ""},
                      GroupCase{"Empty", {"-g", ""}, ""},
                      GroupCase{"Named", {"-g", "Nightly"}, "/Nightly"}),
    [](const ::testing::TestParamInfo<GroupCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace Pravik
