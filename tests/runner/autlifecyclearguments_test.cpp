// The run's configuration going into the lifecycle's start arguments, with no runner around.

#include "barelifecycle.h"

#include "testlib/testsettingstype.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// The file's only line has no '=', so it cannot parse, which yields the syntax error matched
// further down.
TEST(RunnerArguments, AnEnvironmentFileThatDoesNotParseIsReportedAndLeftOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("aut.env"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("KEY value\n");
    file.close();

    // The lifecycle reads config on each call, so the fields set after construction still reach
    // getAttachToApplicationArguments.
    Testing::BareLifecycle run(ProcessSettings(), ApplicationStarterMode);
    run.config.environmentFile = QFileInfo(path);
    run.config.environmentVariables = QStringList{QStringLiteral("V=1")};
    // Everything written to stderr between this capture and GetCapturedStderr is collected, so the
    // report must come out during the argument call itself.
    testing::internal::CaptureStderr();
    const ArgumentList args = run.lifecycle.getAttachToApplicationArguments(3, QStringLiteral("app"));
    const std::string written = testing::internal::GetCapturedStderr();

    // rfind with a start position of 0 can only match at the beginning, so this checks that the
    // message opens the captured text.
    EXPECT_EQ(written.rfind("pravikrunner: Could not parse environment file " + path.toStdString() + ": ", 0), 0u)
        << written;
    EXPECT_NE(written.find("Syntax error in line 1, column 5. Expected '='"), std::string::npos) << written;
    // The configured variable still arrives, as the last argument with the "$$$" prefix, while
    // nothing from the unparsed file does.
    EXPECT_EQ(args.last(), QVariant(QStringLiteral("$$$V=1")));
    for (const QVariant &arg : args.toVariantList())
        EXPECT_FALSE(arg.toString().startsWith(QLatin1String("$$$KEY")));
}

// With no suite default launcher, the run's own launcher arguments come back unchanged. Once the
// suite defines defaults, the expectation has the suite's "--device-id=suite" dropped in favour of
// the run's "--device-id=mine". The remaining default "-v" is placed ahead of the run's arguments.
TEST(RunnerArguments, LauncherArgumentsFollowTheSuiteDefaults)
{
    Testing::BareLifecycle run(ProcessSettings(), ApplicationStarterMode);
    run.config.launcherArguments = QStringList{QStringLiteral("--device-id=mine")};
    EXPECT_EQ(run.lifecycle.launcherArguments(), QStringList{QStringLiteral("--device-id=mine")});
    run.process.defaultLauncher = QStringLiteral("adb");
    run.process.defaultLauncherArguments = QStringList{QStringLiteral("--device-id=suite"), QStringLiteral("-v")};
    EXPECT_EQ(run.lifecycle.launcherArguments(), (QStringList{QStringLiteral("-v"), QStringLiteral("--device-id=mine")}));
}

} // namespace
} // namespace Pravik
