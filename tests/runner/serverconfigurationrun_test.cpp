// The server's configuration actions of a --config run, against the real relay server in
// this process: what the user reads and the exit code.

#include "runner/configurationmodes.h"

#include "runner/runsession.h"

#include "../support/stderrcapture.h"
#include "relayserverfixture.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

using namespace Testing;

// The relay server and the process settings come from RelayServerFixture; destroyRunner drops only
// the session, so the configuration run is still alive while the session ends.
class ServerConfiguration : public RelayServerFixture
{
protected:
    void destroyRunner() override { m_runner.reset(); }

    // The runner of a --config run that hands arguments to the server.
    void makeConfigurationRunner(const QStringList &arguments)
    {
        // Order matters: the session is built first, the configuration run is made against it, and
        // only then does setMode hand the run to the session.
        m_runner = std::make_unique<RunSession>(RemoteConfigurationMode, processSettings());
        m_configurationRun = std::make_unique<ServerConfigurationRun>(*m_runner, arguments);
        m_runner->setMode(m_configurationRun.get());
    }

    // Outlives the runner, which asks it while it ends.
    std::unique_ptr<ServerConfigurationRun> m_configurationRun;
    std::unique_ptr<RunSession> m_runner;
};

// standardError is the exact text the runner is expected to write, each line ending in a line
// feed, with the server's own lines filtered out.
struct ConfigCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    std::string standardError;
};

// A custom fixture base cannot use TestWithParam, so the parameter interface is mixed in here.
class RemoteConfiguration : public ServerConfiguration, public ::testing::WithParamInterface<ConfigCase>
{
};

TEST_P(RemoteConfiguration, ReportsTheServersAnswer)
{
    makeConfigurationRunner(GetParam().arguments);
    // Capturing starts before exec so that everything the run writes to standard error is caught;
    // without it the comparison below would be meaningless, hence the assertion.
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    EXPECT_EQ(m_runner->exec(), GetParam().exitCode);
    // The relay server of this process logs to the same stream.
    std::string runnerLines;
    // Splitting skips empty lines, and each kept line gets its line feed back, so the result
    // matches the expected strings exactly.
    for (const QString &line : QString::fromStdString(capture.text()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("pravik.server: ")))
            runnerLines += line.toStdString() + '\n';
    }
    EXPECT_EQ(runnerLines, GetParam().standardError);
    // Once exec has returned, the session must report that it is tearing down.
    EXPECT_TRUE(m_runner->isTearingDown());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteConfiguration,
    ::testing::Values(ConfigCase{"BrowserExtensionCheckFailing",
                                 {QStringLiteral("isBrowserExtensionAvailable")},
                                 1,
                                 "Browser extensions are not supported by this server\n"},
                      ConfigCase{"BrowserExtensionInstallFailing",
                                 {QStringLiteral("installBrowserExtension")},
                                 1,
                                 "Browser extensions are not supported by this server\n"},
                      ConfigCase{"UnknownAction",
                                 {QStringLiteral("noSuchAction")},
                                 1,
                                 "pravikrunner: Unknown server configuration action \"noSuchAction\"\n"}),
    [](const ::testing::TestParamInfo<ConfigCase> &row) { return std::string(row.param.name); });

// An accepted action makes exec return 0, and the value lands in server.ini in the fixture's
// directory, read back here as the string "42".
TEST_F(ServerConfiguration, AnAcceptedSettingReachesTheServersSettings)
{
    makeConfigurationRunner({QStringLiteral("setAUTTimeout"), QStringLiteral("42")});
    EXPECT_EQ(m_runner->exec(), 0);
    QSettings settings(m_dir.filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("AUTTimeout")).toString(), QStringLiteral("42"));
}

} // namespace
} // namespace Pravik
