// A script's own server connections, by handle, and the file and process requests that go
// over them, against the real relay server in this process.

#include "runner/remotehost.h"

#include "runner/processsettings.h"

#include "bareconnections.h"
#include "relayserverfixture.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

namespace Pravik {
namespace {

using namespace Testing;

// Builds a RemoteHost whose connector opens each connection through BareConnections, which point
// at the relay server in this process.
class RemoteHostTest : public RelayServerFixture
{
protected:
    void SetUp() override
    {
        RelayServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The relay server's loopback address and port, taken from the fixture.
        m_process = processSettings();
        m_connections = std::make_unique<BareConnections>(m_process.host(), m_process.port());
        // The lambda captures this and uses m_connections, so the host must not outlive
        // m_connections.
        m_host = std::make_unique<RemoteHost>(m_process, [this](const QString &host, quint16 port, QString *error) {
            return m_connections->connections.connectToServer(host, port, error);
        });
    }
    // The service first: it owns the connections it opened.
    void destroyRunner() override
    {
        m_host.reset();
        m_connections.reset();
    }

    // Opens a connection to the default server and returns its handle; a negative handle also
    // fails the test.
    int connect()
    {
        QString error;
        const int handle = m_host->connectToDefaultPravikServer(&error);
        EXPECT_GE(handle, 0) << qPrintable(error);
        return handle;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Returns what it wrote, so a caller can compare against it. A failed open only records a test
    // failure.
    QByteArray write(const QString &name, const QByteArray &contents)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return contents;
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker keeps a missing file from matching expected contents, including the empty
        // contents of the size 0 case.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    ProcessSettings m_process;
    std::unique_ptr<BareConnections> m_connections;
    std::unique_ptr<RemoteHost> m_host;
};

TEST_F(RemoteHostTest, HandlesCountUpAndAClosedHandleIsGoneForGood)
{
    // Each successful connection takes the next handle.
    const int first = connect();
    const int second = connect();
    EXPECT_EQ(second, first + 1);

    // A failed connection takes no handle.
    QTcpServer closedPort;
    // Listening and then closing leaves a port that no one listens on, so connecting to it fails.
    ASSERT_TRUE(closedPort.listen(QHostAddress::LocalHost));
    const quint16 unused = closedPort.serverPort();
    closedPort.close();
    QString error;
    EXPECT_EQ(m_host->connectToPravikServer(QStringLiteral("127.0.0.1"), unused, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    // 70000 lies outside the 16-bit port range and is refused before any attempt.
    EXPECT_EQ(m_host->connectToPravikServer(QStringLiteral("127.0.0.1"), 70000, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Invalid port specified: 70000"));

    // Closing returns 0; after that the handle is unknown and closing it again returns -1.
    EXPECT_EQ(m_host->closePravikServerConnection(first, &error), 0);
    EXPECT_EQ(m_host->closePravikServerConnection(first, &error), -1);
    EXPECT_EQ(error, QStringLiteral("No connection found for handle: %1").arg(first));
    // A negative handle gets its own message, different from an unknown one.
    EXPECT_EQ(m_host->closePravikServerConnection(-3, &error), -1);
    EXPECT_EQ(error, QStringLiteral("Invalid handle specified: -3"));

    error.clear();
    // Other requests on the closed handle fail with the same text, while the second handle still
    // works.
    EXPECT_FALSE(m_host->remotePathExists(first, m_dir.path(), &error));
    EXPECT_EQ(error, QStringLiteral("No connection found for handle: %1").arg(first));
    EXPECT_TRUE(m_host->remotePathExists(second, m_dir.path(), &error));
    // Closed handles are not reused: the next one is second + 1, not first.
    EXPECT_EQ(connect(), second + 1);
}

TEST_F(RemoteHostTest, ALostConnectionFailsItsRequestsButNotTheRun)
{
    const int handle = connect();
    // Stopping the server drops the connection from the server's side.
    m_server->stop();
    QString error;
    // Once the closed connection is noticed, its requests say so without trying.
    EXPECT_TRUE(waitUntil([&] {
        // Cleared on each try, so text from an earlier try cannot satisfy the check.
        error.clear();
        return m_host->getRemoteOsName(handle, &error).isEmpty() &&
               error == QLatin1String("No connection to pravikserver.");
    })) << qPrintable(error);
    // Nothing of it reaches the run.
    EXPECT_TRUE(m_connections->events.isEmpty()) << qPrintable(m_connections->events.join(QLatin1Char('\n')));
    // The handle of a lost connection can still be closed.
    EXPECT_EQ(m_host->closePravikServerConnection(handle, &error), 0);
}

TEST_F(RemoteHostTest, UploadAndDownloadKeepBinaryContentsOfEverySize)
{
    const int handle = connect();
    // Odd and even sizes, inside one chunk and across several.
    for (const int size : {0, 1, 2, 65536, 65536 * 2 + 1}) {
        // Adds the size to any failure message from this pass.
        SCOPED_TRACE(size);
        // Byte i is (i * 131 + size) % 256; for size 2 that gives 2 and 133, so neighbouring bytes
        // differ and every byte value occurs.
        QByteArray contents;
        for (int i = 0; i < size; ++i)
            contents.append(char((i * 131 + size) % 256));
        const QString local = QStringLiteral("local%1.bin").arg(size);
        const QString remote = QStringLiteral("remote%1.bin").arg(size);
        const QString back = QStringLiteral("back%1.bin").arg(size);
        write(local, contents);
        QString error;
        // The server runs in this process, so the remote path is a local file that read() can
        // check.
        ASSERT_TRUE(m_host->remoteUploadFile(handle, path(local), path(remote), &error)) << qPrintable(error);
        EXPECT_EQ(read(remote), contents);
        ASSERT_TRUE(m_host->remoteDownloadFile(handle, path(remote), path(back), &error)) << qPrintable(error);
        EXPECT_EQ(read(back), contents);
    }
    // A second upload replaces what was there.
    write(QStringLiteral("short.bin"), "abc");
    QString error;
    // remote2.bin already holds the two bytes from the size 2 pass; exactly abc must remain.
    ASSERT_TRUE(m_host->remoteUploadFile(handle, path(QStringLiteral("short.bin")),
                                           path(QStringLiteral("remote2.bin")), &error));
    EXPECT_EQ(read(QStringLiteral("remote2.bin")), QByteArray("abc"));
}

TEST_F(RemoteHostTest, TransfersFailWithTheReasonAndLeaveNoPartialFile)
{
    const int handle = connect();
    QString error;
    const QString missing = path(QStringLiteral("missing.bin"));
    // A missing source fails, and no target file is created.
    EXPECT_FALSE(m_host->remoteUploadFile(handle, missing, path(QStringLiteral("x.bin")), &error));
    EXPECT_EQ(error, QStringLiteral("File does not exist: '%1'").arg(missing));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.bin"))));

    const QString target = path(QStringLiteral("target.bin"));
    // For a download, the missing source is the file named in the text.
    EXPECT_FALSE(m_host->remoteDownloadFile(handle, missing, target, &error));
    EXPECT_EQ(error, QStringLiteral("Could not open file: '%1'").arg(missing));
    EXPECT_FALSE(QFile::exists(target));

    // An existing target is refused, and its contents stay as they were.
    write(QStringLiteral("target.bin"), "keep me");
    write(QStringLiteral("source.bin"), "new");
    EXPECT_FALSE(m_host->remoteDownloadFile(handle, path(QStringLiteral("source.bin")), target, &error));
    EXPECT_EQ(error, QStringLiteral("Can't start download. File already exists: '%1'").arg(target));
    EXPECT_EQ(read(QStringLiteral("target.bin")), QByteArray("keep me"));

    // A target inside folders that do not exist fails in both directions, and the text names that
    // target.
    const QString noFolder = path(QStringLiteral("no/such/folder/file.bin"));
    EXPECT_FALSE(m_host->remoteDownloadFile(handle, path(QStringLiteral("source.bin")), noFolder, &error));
    EXPECT_EQ(error, QStringLiteral("Could not open file: '%1'").arg(noFolder));

    EXPECT_FALSE(m_host->remoteUploadFile(handle, path(QStringLiteral("source.bin")), noFolder, &error));
    EXPECT_EQ(error, QStringLiteral("Could not open file: '%1'").arg(noFolder));
}

TEST_F(RemoteHostTest, FileSystemRequestsAnswerTheirValuesAndErrors)
{
    const int handle = connect();
    QString error;
    const QString folder = path(QStringLiteral("a/b"));
    // Without the flag, a and b are not both created, so the call fails; with the flag they are.
    EXPECT_FALSE(m_host->remoteCreatePath(handle, folder, false, &error));
    EXPECT_EQ(error, QStringLiteral("Could not create folder '%1'").arg(folder));
    error.clear();
    EXPECT_TRUE(m_host->remoteCreatePath(handle, folder, true, &error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(m_host->remotePathExists(handle, folder, &error));

    const QString file = folder + QStringLiteral("/notes.txt");
    // h is one byte in UTF-8 and é is two, so the file holds 3 bytes, which the size check below
    // reads back.
    EXPECT_TRUE(m_host->remoteCreateFile(handle, file, QStringLiteral("h\u00e9"), QStringLiteral("UTF-8"), &error));
    // The file exists, so a second create is refused whatever the encoding.
    EXPECT_FALSE(m_host->remoteCreateFile(handle, file, QStringLiteral("again"), QString(), &error));
    EXPECT_EQ(error, QStringLiteral("'%1' exists already").arg(file));
    EXPECT_EQ(m_host->getRemotePathProperty(handle, file, QStringLiteral("size"), &error).toLongLong(), 3);
    // An unknown property yields an invalid QVariant and names the property.
    EXPECT_FALSE(m_host->getRemotePathProperty(handle, file, QStringLiteral("colour"), &error).isValid());
    EXPECT_EQ(error, QStringLiteral("Unknown path property 'colour'"));

    EXPECT_TRUE(m_host->remoteCopyPath(handle, path(QStringLiteral("a")), path(QStringLiteral("c")), false, &error));
    // The recursive listing gives paths relative to c, subfolders included; the flat one gives
    // only the top level.
    EXPECT_EQ(m_host->getRemoteDirectoryContent(handle, path(QStringLiteral("c")), true, &error),
              QStringList({QStringLiteral("b"), QStringLiteral("b/notes.txt")}));
    EXPECT_EQ(m_host->getRemoteDirectoryContent(handle, path(QStringLiteral("c")), false, &error),
              QStringList({QStringLiteral("b")}));
    // A file is not a folder, so the listing is empty and carries an error.
    EXPECT_TRUE(m_host->getRemoteDirectoryContent(handle, file, false, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("'%1' is not a folder").arg(file));

    const QString renamed = path(QStringLiteral("c/b/renamed.txt"));
    EXPECT_TRUE(m_host->remoteRenamePath(handle, path(QStringLiteral("c/b/notes.txt")), renamed, &error));
    EXPECT_TRUE(m_host->remoteDeleteFile(handle, renamed, &error));
    // The file is already gone, so a second delete fails.
    EXPECT_FALSE(m_host->remoteDeleteFile(handle, renamed, &error));
    EXPECT_EQ(error, QStringLiteral("Could not delete file '%1'").arg(renamed));
    // a still holds b, so only the deletion with the flag succeeds.
    EXPECT_FALSE(m_host->remoteDeletePath(handle, path(QStringLiteral("a")), false, &error));
    EXPECT_TRUE(m_host->remoteDeletePath(handle, path(QStringLiteral("a")), true, &error));
    EXPECT_FALSE(m_host->remotePathExists(handle, folder, &error));

    // A request the server refuses outright carries the server's reason.
    EXPECT_FALSE(m_host->remotePathExists(handle, QString(), &error));
    // The text comes from the server and starts with the request's name.
    EXPECT_EQ(error, QStringLiteral("pathExists: no path or name given"));
}

TEST_F(RemoteHostTest, ServerMachineQueries)
{
    const int handle = connect();
    QString error;
    // The server runs in this process, so its OS name and HOME are this machine's.
    EXPECT_EQ(m_host->getRemoteOsName(handle, &error), QStringLiteral("Linux"));
    EXPECT_EQ(m_host->getRemoteEnvironmentVariable(handle, QStringLiteral("HOME"), &error),
              QString::fromLocal8Bit(qgetenv("HOME")));
    // A negative handle fails and returns an empty value.
    EXPECT_EQ(m_host->getRemoteEnvironmentVariable(-1, QStringLiteral("HOME"), &error), QString());
    EXPECT_EQ(error, QStringLiteral("Invalid handle specified: -1"));
}

TEST_F(RemoteHostTest, ExecuteCommandPassesEnvironmentInputAndFolder)
{
    const int handle = connect();
    QString error;
    // The shell prints PRAVIK_X and a colon, then the working folder, then standard input, then
    // writes oops to standard error and exits with 3.
    const QVariantList command{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("printf '%s:' \"$PRAVIK_X\"; pwd; cat; echo oops >&2; exit 3")};
    // Passes the folder, the environment, a timeout of 0, two false flags and standard input
    // typed.
    const QMap<QString, QVariant> answer =
        m_host->executeCommand(handle, command, m_dir.path(), {{QStringLiteral("PRAVIK_X"), QStringLiteral("42")}},
                                 0, false, false, QStringLiteral("typed"), &error);
    EXPECT_TRUE(answer.value(QStringLiteral("started")).toBool()) << qPrintable(error);
    EXPECT_EQ(answer.value(QStringLiteral("exitCode")).toInt(), 3);
    // The folder is compared by its canonical path.
    EXPECT_EQ(answer.value(QStringLiteral("stdout")).toString(),
              QStringLiteral("42:%1\ntyped").arg(QDir(m_dir.path()).canonicalPath()));
    EXPECT_EQ(answer.value(QStringLiteral("stderr")).toString(), QStringLiteral("oops\n"));

    // A program that does not exist is reported as not started.
    const QMap<QString, QVariant> missing = m_host->executeCommand(
        handle, {QStringLiteral("/no/such/program")}, QString(), {}, 0, false, false, QString(), &error);
    EXPECT_FALSE(missing.value(QStringLiteral("started")).toBool());
}

TEST_F(RemoteHostTest, ACommandMayRunLongerThanARequestIsNormallyWaitedFor)
{
    // The fixture wrote a ResponseTimeout of 7; this writes 1 before connecting, so that sleeping
    // for 2 seconds outlasts it.
    QFile settings(m_dir.filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("[General]\nResponseTimeout = 1\n");
    settings.close();
    const int handle = connect();
    QString error;
    const QMap<QString, QVariant> answer =
        m_host->executeCommand(handle, {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("sleep 2")},
                                 QString(), {}, 30000, false, false, QString(), &error);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    EXPECT_TRUE(answer.value(QStringLiteral("started")).toBool());
    EXPECT_EQ(answer.value(QStringLiteral("exitCode")).toInt(), 0);
    // After the long command, the same connection still answers.
    EXPECT_EQ(m_host->getRemoteOsName(handle, &error), QStringLiteral("Linux"));
}

} // namespace
} // namespace Pravik
