// The runner's own configuration going into the start arguments.

#include "runner/runner.h"

#include "testlib/testsettingstype.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// A line lacking '=' makes the whole environment file unusable: the runner reports it on stderr
// and still builds the arguments from the other variables.
TEST(RunnerArguments, AnEnvironmentFileThatDoesNotParseIsReportedAndLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("aut.env"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("KEY value\n");
    file.close();

    Runner runner(ApplicationStarterMode);
    runner.configuration().environmentFile = QFileInfo(path);
    runner.configuration().environmentVariables = QStringList{QStringLiteral("V=1")};
    // Stderr is captured around the argument build alone, so the parse message must be the first
    // thing written; rfind(prefix, 0) == 0 checks exactly that prefix.
    testing::internal::CaptureStderr();
    const ArgumentList args = runner.lifecycle().getAttachToApplicationArguments(3, QStringLiteral("app"));
    const std::string written = testing::internal::GetCapturedStderr();

    EXPECT_EQ(written.rfind("pravikrunner: Could not parse environment file " + path.toStdString() + ": ", 0), 0u)
        << written;
    EXPECT_NE(written.find("Syntax error in line 1, column 5. Expected '='"), std::string::npos) << written;
    // Each environment variable travels with a "$$$" prefix, so "V=1" is expected as "$$$V=1" at
    // the end, and no "$$$KEY" from the file may appear anywhere.
    EXPECT_EQ(args.last(), QVariant(QStringLiteral("$$$V=1")));
    for (const QVariant &arg : args.toVariantList())
        EXPECT_FALSE(arg.toString().startsWith(QLatin1String("$$$KEY")));
}

TEST(RunnerArguments, LauncherArgumentsFollowTheSuiteDefaults)
{
    Runner runner(ApplicationStarterMode);
    runner.configuration().launcherArguments = QStringList{QStringLiteral("--device-id=mine")};
    // Without suite defaults the configured launcher arguments pass through unchanged.
    EXPECT_EQ(runner.lifecycle().launcherArguments(), QStringList{QStringLiteral("--device-id=mine")});
    ProcessSettings suite = runner.processSettings();
    suite.defaultLauncher = QStringLiteral("adb");
    suite.defaultLauncherArguments = QStringList{QStringLiteral("--device-id=suite"), QStringLiteral("-v")};
    runner.setProcessSettings(suite);
    // With suite defaults, the configured "--device-id=mine" replaces the suite's
    // "--device-id=suite". The suite's "-v" is kept and comes first.
    EXPECT_EQ(runner.lifecycle().launcherArguments(), (QStringList{QStringLiteral("-v"), QStringLiteral("--device-id=mine")}));
}

} // namespace
} // namespace Pravik
