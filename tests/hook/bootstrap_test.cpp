// The bootstrap that the server preloads, run on its own: what it says and does when it
// cannot hook a program.

#include "support/waituntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct BootstrapCase
{
    const char *name;
    const char *program;
    QStringList arguments;
    // Whether the program is started as the server starts one (this process its launcher).
    bool asTheServer;
    // A bootstrap alone in a folder, without the hooks it would load.
    bool withoutHooks;
    int exitCode;
    const char *stderrPart;
};

class Bootstrap : public ::testing::TestWithParam<BootstrapCase>
{
};

TEST_P(Bootstrap, SaysWhyItCannotHookAndEndsOnlyTheServersProgram)
{
    const BootstrapCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString bootstrap = QStringLiteral(BOOTSTRAP_PATH);
    if (c.withoutHooks) {
        const QString copy = dir.filePath(QStringLiteral("libpravikbootstrap.so"));
        ASSERT_TRUE(QFile::copy(bootstrap, copy));
        bootstrap = copy;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), bootstrap);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("PRAVIK_LAUNCHER_PID"));
    if (c.asTheServer)
        environment.insert(QStringLiteral("PRAVIK_LAUNCHER_PID"), QString::number(QCoreApplication::applicationPid()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(c.program), c.arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exitCode) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.stderrPart))) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Hook, Bootstrap,
    ::testing::Values(
        BootstrapCase{"QtMajorWithoutAHook", FAKEQTAPP_PATH, {}, true, false, 127,
                      "pravikhook: cannot hook this program: it uses Qt 7 ("},
        // Started by someone else (a launcher script of the server's program), the program
        // is told, and runs on.
        BootstrapCase{"QtMajorWithoutAHookInAnotherProcess", FAKEQTAPP_PATH, {}, false, false, 0,
                      "and Pravik has hooks for Qt 5 and Qt 6 only"},
        BootstrapCase{"MissingHook", HOOKTESTAPP_PATH, {"--quit-when-shown"}, true, true, 127,
                      "pravikhook: cannot hook this program: the hook for Qt 5 is missing or cannot be loaded"},
        BootstrapCase{"NotAQtProgram", "/usr/bin/python3", {"-c", "import sys; sys.exit(4)"}, true, false, 4,
                      "pravikhook: the program ended before it started Qt"}),
    [](const ::testing::TestParamInfo<BootstrapCase> &param) { return std::string(param.param.name); });

// A program the server did not start itself ends without a word from the bootstrap.
TEST(BootstrapQuiet, AProgramOfSomeoneElseThatNeverStartsQtHearsNothing)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BOOTSTRAP_PATH));
    environment.remove(QStringLiteral("PRAVIK_LAUNCHER_PID"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/true"), QStringList());
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
}

struct MappedCase
{
    const char *name;
    const char *program;
    const char *hook;
    const char *qtTest;
};

class BootstrapMaps : public ::testing::TestWithParam<MappedCase>
{
};

// The hook of the application's Qt major version is loaded, and nothing it does not use: no
// video library, no FFmpeg, no Qt Test, until a recording starts.
TEST_P(BootstrapMaps, AStartedHookMapsNeitherFfmpegNorQtTest)
{
    const MappedCase &c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BOOTSTRAP_PATH));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("PRAVIK_LAUNCHER_PID"));
    // Listening for an attaching test makes the hook start in full without a server.
    environment.insert(QStringLiteral("PRAVIK_ATTACH_PORT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PRAVIK_ATTACH_TOKEN"), QStringLiteral("key"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(c.program), QStringList());
    ASSERT_TRUE(process.waitForStarted());
    QByteArray mapped;
    const bool hooked = Pravik::Testing::waitUntil([&] {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
        return mapped.contains(c.hook) || process.state() == QProcess::NotRunning;
    }, 60000);
    EXPECT_TRUE(hooked && mapped.contains(c.hook)) << process.readAllStandardError().toStdString();
    for (const char *unused : {"libavcodec.so", "libavformat.so", "libswscale.so", "libpravikvideo", "libpravikhookvideo", c.qtTest})
        EXPECT_FALSE(mapped.contains(unused)) << unused;
    process.kill();
    process.waitForFinished();
}

const MappedCase kMappedCases[] = {
    {"Qt5", HOOKTESTAPP_PATH, "/libpravikhook.so", "libQt5Test.so"},
#ifdef HOOKTESTAPP_QT6_PATH
    {"Qt6", HOOKTESTAPP_QT6_PATH, "/libpravikhook-qt6.so", "libQt6Test.so"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Hook, BootstrapMaps, ::testing::ValuesIn(kMappedCases),
                         [](const ::testing::TestParamInfo<MappedCase> &param) { return std::string(param.param.name); });

} // namespace
