// The entry's global options, read in this process: the process settings they give the mode
// drivers and the environment they leave for every process a mode starts.

#include "runner/globaloptions.h"
#include "shared/getopt.h"
#include "support/scopedenvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pravik {
namespace {

// Runs the global-option reading in this test process and keeps the ProcessSettings it fills. The
// three runner variables are cleared before each test and restored afterwards, because reading the
// options writes them.
class RunnerMainEnvironment : public ::testing::Test
{
protected:
    // Reads the given global options before a mode switch as the entry does, into m_process.
    int run(const std::vector<std::string> &globalOptions)
    {
        QStringList tokens;
        for (const std::string &option : globalOptions)
            tokens << QString::fromStdString(option);
        // A "--version" mode switch is appended after the global options, so the parser sees them
        // followed by a mode the way the entry does.
        tokens << QStringLiteral("--version");
        GetOpt parser(tokens);
        GlobalOptions options;
        options.addTo(parser);
        bool version = false;
        parser.addSwitch(QStringLiteral("version"), &version);
        // Returns -1 when parsing fails or the switch was not seen; otherwise it returns what
        // read() returns, which is 0 in every test here.
        if (!parser.parse(true) || !version)
            return -1;
        return options.read(parser, &m_process);
    }

    ProcessSettings m_process;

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
    EXPECT_EQ(m_process.host(), "127.0.0.1");
    EXPECT_EQ(m_process.port(), 4322);
    EXPECT_TRUE(m_process.debugLogOptions.isNull());
}

// The short forms -p and -d work like the long ones, and each given value is written back to its
// variable.
TEST_F(RunnerMainEnvironment, OptionsAreStoredAndPassedOn)
{
    ASSERT_EQ(run({"--host", "aut-host.example", "-p", "5000", "-d", "pawl"}), 0);
    EXPECT_EQ(m_process.host(), "aut-host.example");
    EXPECT_EQ(m_process.port(), 5000);
    EXPECT_EQ(m_process.debugLogOptions, "pawl");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_HOST"), "aut-host.example");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_PORT"), "5000");
    EXPECT_EQ(qgetenv("PRAVIKRUNNER_DEBUGLOG"), "pawl");
}

// With no options, values already in the environment are used in place of the defaults.
TEST_F(RunnerMainEnvironment, InheritedEnvironmentIsUsedWhenNoOptionIsGiven)
{
    qputenv("PRAVIKRUNNER_HOST", "inherited.example");
    qputenv("PRAVIKRUNNER_PORT", "4400");
    qputenv("PRAVIKRUNNER_DEBUGLOG", "awl");
    ASSERT_EQ(run({}), 0);
    EXPECT_EQ(m_process.host(), "inherited.example");
    EXPECT_EQ(m_process.port(), 4400);
    EXPECT_EQ(m_process.debugLogOptions, "awl");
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

TEST_P(RunnerMainSettingsGroup, IsNormalised)
{
    ASSERT_EQ(run(GetParam().options), 0);
    EXPECT_EQ(m_process.settingsGroup, GetParam().expectedGroup);
}

// No group, "Default" and an empty name all give an empty group; any other name is stored with a
// leading "/".
INSTANTIATE_TEST_SUITE_P(
    RunnerMain, RunnerMainSettingsGroup,
    ::testing::Values(GroupCase{"None", {}, ""},
                      GroupCase{"Default", {"--settingsGroup", "Default"}, ""},
                      GroupCase{"Empty", {"-g", ""}, ""},
                      GroupCase{"Named", {"-g", "Nightly"}, "/Nightly"}),
    [](const ::testing::TestParamInfo<GroupCase> &row) { return std::string(row.param.name); });

} // namespace
} // namespace Pravik
