// A script's own server connections, by handle, and the file, process and configuration
// requests that go over them, against the real relay server in this process.

#include "runner/runner.h"

#include "ipc/ipc.h"
#include "runner/runnersocket.h"

#include "../support/stderrcapture.h"
#include "relayserverfixture.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

using namespace Testing;

// Fixture for one script's own server connections, built on the relay server fixture. Each test
// gets a Runner in TestCaseMode. File paths go through m_dir on both sides, so the test can write
// a file that the server then reads, and can read back what the server wrote.
class RunnerServerConnections : public RelayServerFixture
{
protected:
    // The base fixture's SetUp must run first. After a fatal failure there, the runner is not made
    // and googletest skips the test body, so m_runner is never used while it is null.
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_runner = std::make_unique<Runner>(TestCaseMode, processSettings());
    }
    // The base fixture calls this hook. Resetting the unique_ptr destroys whichever Runner the
    // test left in m_runner, including the ones that tests put there in place of the SetUp one.
    void destroyRunner() override { m_runner.reset(); }

    // Opens a connection to the default server through the runner's remote host. A negative handle
    // records a non-fatal failure together with the runner's error text, but it is still returned,
    // so the test goes on and fails on its own checks.
    int connect()
    {
        QString error;
        const int handle = m_runner->remoteHost().connectToDefaultPravikServer(&error);
        EXPECT_GE(handle, 0) << qPrintable(error);
        return handle;
    }
    // The same absolute path serves as a local path and as a remote one, because the server runs
    // on this machine.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Opens with Truncate so that an earlier, longer file leaves no tail behind. A failed open is
    // only a non-fatal expectation. The contents are returned so a caller can write and keep the
    // expected value in one step.
    QByteArray write(const QString &name, const QByteArray &contents)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return contents;
    }
    // Returns "<missing>" when the file cannot be opened, so a missing file never compares equal
    // to real contents. This matters most for the zero-byte case, where readAll of an empty file
    // would give an empty array.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Replaced by tests that need another mode, for example RemoteConfigurationMode.
    std::unique_ptr<Runner> m_runner;
};

// Handles are handed out consecutively. A failed connect takes no number, and a closed handle's
// number is not reused: after these failures and the close, the next connect still gets second +
// 1.
TEST_F(RunnerServerConnections, HandlesCountUpAndAClosedHandleIsGoneForGood)
{
    const int first = connect();
    const int second = connect();
    EXPECT_EQ(second, first + 1);

    // A failed connection takes no handle.
    QTcpServer closedPort;
    // Listening and then closing at once gives a local port that nothing is listening on any more,
    // so the connect below is refused.
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost));
    const quint16 unused = closedPort.serverPort();
    closedPort.close();
    QString error;
    EXPECT_EQ(m_runner->remoteHost().connectToPravikServer(QStringLiteral("127.0.0.1"), unused, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    // 70000 is above 65535, the largest TCP port, so the request is refused with its own message
    // rather than a connection error.
    EXPECT_EQ(m_runner->remoteHost().connectToPravikServer(QStringLiteral("127.0.0.1"), 70000, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Invalid port specified: 70000"));

    // Closing returns 0 the first time. The second close of the same handle fails with "not
    // found", which differs from the "invalid" error a negative handle gets.
    EXPECT_EQ(m_runner->remoteHost().closePravikServerConnection(first, &error), 0);
    EXPECT_EQ(m_runner->remoteHost().closePravikServerConnection(first, &error), -1);
    EXPECT_EQ(error, QStringLiteral("No connection found for handle: %1").arg(first));
    EXPECT_EQ(m_runner->remoteHost().closePravikServerConnection(-3, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Invalid handle specified: -3"));

    error.clear();
    // A request on a closed handle fails with the same "not found" text, while the other handle
    // keeps working.
    EXPECT_FALSE(m_runner->remoteHost().remotePathExists(first, m_dir.path(), &error));
    EXPECT_EQ(error, QStringLiteral("No connection found for handle: %1").arg(first));
    EXPECT_TRUE(m_runner->remoteHost().remotePathExists(second, m_dir.path(), &error));
    EXPECT_EQ(connect(), second + 1);
}

// When a script's own server connection is lost, its requests fail but the run is not torn down.
TEST_F(RunnerServerConnections, ALostConnectionFailsItsRequestsButNotTheRun)
{
    const int handle = connect();
    // The stop is noticed asynchronously, so the check below polls. It waits until a request
    // returns empty with the "No connection" text, not for just any error.
    m_server->stop();
    QString error;
    // Once the closed connection is noticed, its requests say so without trying.
    EXPECT_TRUE(waitUntil([&] {
        error.clear();
        return m_runner->remoteHost().getRemoteOsName(handle, &error).isEmpty() &&
               error == QLatin1String("No connection to pravikserver.");
    })) << qPrintable(error);
    EXPECT_FALSE(m_runner->isTearingDown());
    // Closing a handle whose connection is already lost still succeeds and frees the handle.
    EXPECT_EQ(m_runner->remoteHost().closePravikServerConnection(handle, &error), 0);
}

TEST_F(RunnerServerConnections, UploadAndDownloadKeepBinaryContentsOfEverySize)
{
    const int handle = connect();
    // Odd and even sizes, inside one chunk and across several.
    for (const int size : {0, 1, 2, 65536, 65536 * 2 + 1}) {
        SCOPED_TRACE(size);
        QByteArray contents;
        // The pattern depends on the size, so one size's file never matches another's. For size 2
        // the bytes are (0*131+2)%256 = 2 and (1*131+2)%256 = 133. Because 131 is odd, any 256
        // consecutive bytes take every byte value.
        for (int i = 0; i < size; ++i)
            contents.append(char((i * 131 + size) % 256));
        // Separate names for each size keep one iteration from reading another's file. Downloads
        // also refuse an existing target, so "back" files must not repeat.
        const QString local = QStringLiteral("local%1.bin").arg(size);
        const QString remote = QStringLiteral("remote%1.bin").arg(size);
        const QString back = QStringLiteral("back%1.bin").arg(size);
        write(local, contents);
        QString error;
        // ASSERT ends the loop and the test at the first failed transfer, because the later checks
        // would only read "<missing>".
        ASSERT_TRUE(m_runner->remoteHost().remoteUploadFile(handle, path(local), path(remote), &error)) << qPrintable(error);
        EXPECT_EQ(read(remote), contents);
        ASSERT_TRUE(m_runner->remoteHost().remoteDownloadFile(handle, path(remote), path(back), &error)) << qPrintable(error);
        EXPECT_EQ(read(back), contents);
    }
    // A second upload replaces what was there.
    write(QStringLiteral("short.bin"), "abc");
    QString error;
    // remote2.bin already holds the two bytes of the size-2 pass, so exactly "abc" shows that the
    // upload replaced them.
    ASSERT_TRUE(m_runner->remoteHost().remoteUploadFile(handle, path(QStringLiteral("short.bin")),
                                           path(QStringLiteral("remote2.bin")), &error));
    EXPECT_EQ(read(QStringLiteral("remote2.bin")), QByteArray("abc"));
}

TEST_F(RunnerServerConnections, TransfersFailWithTheReasonAndLeaveNoPartialFile)
{
    const int handle = connect();
    QString error;
    const QString missing = path(QStringLiteral("missing.bin"));
    // Uploading a missing local file names that file in the error, and no remote file is created.
    EXPECT_FALSE(m_runner->remoteHost().remoteUploadFile(handle, missing, path(QStringLiteral("x.bin")), &error));
    EXPECT_EQ(error, QStringLiteral("File does not exist: '%1'").arg(missing));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.bin"))));

    const QString target = path(QStringLiteral("target.bin"));
    // The download fails on the remote source, and its error names that source, not the target.
    EXPECT_FALSE(m_runner->remoteHost().remoteDownloadFile(handle, missing, target, &error));
    EXPECT_EQ(error, QStringLiteral("Could not open file: '%1'").arg(missing));
    EXPECT_FALSE(QFile::exists(target));

    // An existing local target is refused before anything is transferred, and its old contents are
    // kept.
    write(QStringLiteral("target.bin"), "keep me");
    write(QStringLiteral("source.bin"), "new");
    EXPECT_FALSE(m_runner->remoteHost().remoteDownloadFile(handle, path(QStringLiteral("source.bin")), target, &error));
    EXPECT_EQ(error, QStringLiteral("Can't start download. File already exists: '%1'").arg(target));
    EXPECT_EQ(read(QStringLiteral("target.bin")), QByteArray("keep me"));

    // When the target folder does not exist, the error for both download and upload names the
    // target path.
    const QString noFolder = path(QStringLiteral("no/such/folder/file.bin"));
    EXPECT_FALSE(m_runner->remoteHost().remoteDownloadFile(handle, path(QStringLiteral("source.bin")), noFolder, &error));
    EXPECT_EQ(error, QStringLiteral("Could not open file: '%1'").arg(noFolder));

    EXPECT_FALSE(m_runner->remoteHost().remoteUploadFile(handle, path(QStringLiteral("source.bin")), noFolder, &error));
    EXPECT_EQ(error, QStringLiteral("Could not open file: '%1'").arg(noFolder));
}

TEST_F(RunnerServerConnections, FileSystemRequestsAnswerTheirValuesAndErrors)
{
    const int handle = connect();
    QString error;
    const QString folder = path(QStringLiteral("a/b"));
    // Without the recursive flag, "a/b" cannot be made because "a" does not exist. With the flag,
    // both levels are created.
    EXPECT_FALSE(m_runner->remoteHost().remoteCreatePath(handle, folder, false, &error));
    EXPECT_EQ(error, QStringLiteral("Could not create folder '%1'").arg(folder));
    error.clear();
    EXPECT_TRUE(m_runner->remoteHost().remoteCreatePath(handle, folder, true, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(m_runner->remoteHost().remotePathExists(handle, folder, &error));

    const QString file = folder + QStringLiteral("/notes.txt");
    EXPECT_TRUE(m_runner->remoteHost().remoteCreateFile(handle, file, QStringLiteral("h\u00e9"), QStringLiteral("UTF-8"), &error));
    // A second create on an existing file is refused, whatever the content and even with an empty
    // encoding.
    EXPECT_FALSE(m_runner->remoteHost().remoteCreateFile(handle, file, QStringLiteral("again"), QString(), &error));
    EXPECT_EQ(error, QStringLiteral("'%1' exists already").arg(file));
    EXPECT_EQ(m_runner->remoteHost().getRemotePathProperty(handle, file, QStringLiteral("size"), &error).toLongLong(), 3);
    // An unknown property name gives an invalid QVariant, and the error names the property.
    EXPECT_FALSE(m_runner->remoteHost().getRemotePathProperty(handle, file, QStringLiteral("colour"), &error).isValid());
    EXPECT_EQ(error, QStringLiteral("Unknown path property 'colour'"));

    // The copy leaves "a" in place. Listings give paths relative to the listed folder: recursive
    // mode includes "b/notes.txt", non-recursive mode only "b".
    EXPECT_TRUE(m_runner->remoteHost().remoteCopyPath(handle, path(QStringLiteral("a")), path(QStringLiteral("c")), false, &error));
    EXPECT_EQ(m_runner->remoteHost().getRemoteDirectoryContent(handle, path(QStringLiteral("c")), true, &error),
              QStringList({QStringLiteral("b"), QStringLiteral("b/notes.txt")}));
    EXPECT_EQ(m_runner->remoteHost().getRemoteDirectoryContent(handle, path(QStringLiteral("c")), false, &error),
              QStringList({QStringLiteral("b")}));
    // Listing a file instead of a folder returns an empty list together with an error.
    EXPECT_TRUE(m_runner->remoteHost().getRemoteDirectoryContent(handle, file, false, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("'%1' is not a folder").arg(file));

    const QString renamed = path(QStringLiteral("c/b/renamed.txt"));
    EXPECT_TRUE(m_runner->remoteHost().remoteRenamePath(handle, path(QStringLiteral("c/b/notes.txt")), renamed, &error));
    EXPECT_TRUE(m_runner->remoteHost().remoteDeleteFile(handle, renamed, &error));
    // Deleting the same file a second time fails, because it is gone.
    EXPECT_FALSE(m_runner->remoteHost().remoteDeleteFile(handle, renamed, &error));
    EXPECT_EQ(error, QStringLiteral("Could not delete file '%1'").arg(renamed));
    // "a" still holds b/notes.txt from before the copy. The non-recursive delete of "a" fails
    // here, and the recursive one removes it.
    EXPECT_FALSE(m_runner->remoteHost().remoteDeletePath(handle, path(QStringLiteral("a")), false, &error));
    EXPECT_TRUE(m_runner->remoteHost().remoteDeletePath(handle, path(QStringLiteral("a")), true, &error));
    EXPECT_FALSE(m_runner->remoteHost().remotePathExists(handle, folder, &error));

    // A request the server refuses outright carries the server's reason.
    EXPECT_FALSE(m_runner->remoteHost().remotePathExists(handle, QString(), &error));
    // The server's refusal text starts with the request name.
    EXPECT_EQ(error, QStringLiteral("pathExists: no path or name given"));
}

TEST_F(RunnerServerConnections, ServerMachineQueries)
{
    const int handle = connect();
    QString error;
    // The expected OS name assumes the tests run on Linux.
    EXPECT_EQ(m_runner->remoteHost().getRemoteOsName(handle, &error), QStringLiteral("Linux"));
    // The server runs inside this process, so its HOME is the test's own HOME.
    EXPECT_EQ(m_runner->remoteHost().getRemoteEnvironmentVariable(handle, QStringLiteral("HOME"), &error),
              QString::fromLocal8Bit(qgetenv("HOME")));
    EXPECT_EQ(m_runner->remoteHost().getRemoteEnvironmentVariable(-1, QStringLiteral("HOME"), &error), QString());
    EXPECT_EQ(error, QStringLiteral("Invalid handle specified: -1"));
}

TEST_F(RunnerServerConnections, ExecuteCommandPassesEnvironmentInputAndFolder)
{
    const int handle = connect();
    QString error;
    // The script prints PRAVIK_X and a colon, then pwd with a newline, then echoes standard input
    // through cat. It then writes "oops" to standard error and exits with 3.
    const QVariantList command{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("printf '%s:' \"$PRAVIK_X\"; pwd; cat; echo oops >&2; exit 3")};
    const QMap<QString, QVariant> answer =
        m_runner->remoteHost().executeCommand(handle, command, m_dir.path(), {{QStringLiteral("PRAVIK_X"), QStringLiteral("42")}},
                                 0, false, false, QStringLiteral("typed"), &error);
    EXPECT_TRUE(answer.value(QStringLiteral("started")).toBool()) << qPrintable(error);
    EXPECT_EQ(answer.value(QStringLiteral("exitCode")).toInt(), 3);
    // The input "typed" has no newline, so stdout ends without one. The folder is compared in
    // canonical form, since the path the shell prints may differ from m_dir's path by symbolic
    // links.
    EXPECT_EQ(answer.value(QStringLiteral("stdout")).toString(),
              QStringLiteral("42:%1\ntyped").arg(QDir(m_dir.path()).canonicalPath()));
    EXPECT_EQ(answer.value(QStringLiteral("stderr")).toString(), QStringLiteral("oops\n"));

    // When the program does not exist, "started" is false instead of a map of results.
    const QMap<QString, QVariant> missing = m_runner->remoteHost().executeCommand(
        handle, {QStringLiteral("/no/such/program")}, QString(), {}, 0, false, false, QString(), &error);
    EXPECT_FALSE(missing.value(QStringLiteral("started")).toBool());
}

TEST_F(RunnerServerConnections, ACommandMayRunLongerThanARequestIsNormallyWaitedFor)
{
    // The settings file is written before connect, so the new connection takes its response
    // timeout of 1. The two-second sleep below therefore outlasts that timeout.
    QFile settings(m_dir.filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[General]\nResponseTimeout = 1\n");
    settings.close();
    const int handle = connect();
    QString error;
    const QMap<QString, QVariant> answer =
        m_runner->remoteHost().executeCommand(handle, {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("sleep 2")},
                                 QString(), {}, 30000, false, false, QString(), &error);
    // A command outliving the response timeout is not an error, and the connection still answers a
    // normal request afterwards.
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(answer.value(QStringLiteral("started")).toBool());
    EXPECT_EQ(answer.value(QStringLiteral("exitCode")).toInt(), 0);
    EXPECT_EQ(m_runner->remoteHost().getRemoteOsName(handle, &error), QStringLiteral("Linux"));
}

// One remote-configuration run. name becomes the test's name, arguments go to the runner, and
// exitCode and standardError are what exec must give and print.
struct ConfigCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    std::string standardError;
};

// The same fixture, parameterised by ConfigCase. Its SetUp runner is replaced in the test.
class RemoteConfiguration : public RunnerServerConnections, public ::testing::WithParamInterface<ConfigCase>
{
};

TEST_P(RemoteConfiguration, ReportsTheServersAnswer)
{
    // The configuration runner is created from the case's arguments and replaces the SetUp one.
    m_runner = std::make_unique<Runner>(RemoteConfigurationMode, GetParam().arguments, processSettings());
    StderrCapture capture;
    ASSERT_TRUE(capture.isCapturing());
    // Capture has to start before exec, because everything the run prints to stderr is compared.
    EXPECT_EQ(m_runner->exec(), GetParam().exitCode);
    // The relay server of this process logs to the same stream.
    std::string runnerLines;
    // Lines beginning "pravik.server: " come from the in-process relay server and are dropped, so
    // only the runner's own output is compared.
    for (const QString &line : QString::fromStdString(capture.text()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("pravik.server: ")))
            runnerLines += line.toStdString() + '\n';
    }
    EXPECT_EQ(runnerLines, GetParam().standardError);
    // After exec the runner is in teardown, whether exec returned 0 or 1.
    EXPECT_TRUE(m_runner->isTearingDown());
}

// The name generator uses ConfigCase::name, so each name must be unique and a valid googletest
// identifier.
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

// An accepted setting exits with 0 and is written by key into the server's settings file, found
// here as server.ini in m_dir.
TEST_F(RunnerServerConnections, AnAcceptedSettingReachesTheServersSettings)
{
    m_runner = std::make_unique<Runner>(RemoteConfigurationMode,
                                        QStringList{QStringLiteral("setAUTTimeout"), QStringLiteral("42")},
                                        processSettings());
    EXPECT_EQ(m_runner->exec(), 0);
    QSettings settings(m_dir.filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("AUTTimeout")).toString(), QStringLiteral("42"));
}

} // namespace
} // namespace Pravik
