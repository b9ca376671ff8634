/*
 * Tests command-line option parsing for the server, the listen file writer, parsing of AUT start
 * requests, and splitting of command lines. ServerOptions::parse and AutStartRequest::parse fill
 * an output object and report problems through an error string. writeListenFile writes the address
 * line and token line into an existing file, and only when other users cannot read that file.
 */
#include "server/autstartrequest.h"
#include "server/serveroptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

TEST(ServerOptions, LocalListensOnAFreePortAndContradictionsAreRefused)
{
    ServerOptions options;
    QString error;
    ASSERT_TRUE(ServerOptions::parse({"--quiet", "--local", "--listenfile", "/tmp/x"}, &options, &error));
    EXPECT_TRUE(options.local);
    EXPECT_TRUE(options.quiet);
    // --local leaves the port at 0, so the server is not bound to a fixed port.
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.listenFile, QStringLiteral("/tmp/x"));

    ASSERT_TRUE(ServerOptions::parse({"--port", "5000", "--host", "0.0.0.0"}, &options, &error));
    EXPECT_EQ(options.port, 5000);
    EXPECT_EQ(options.host, QStringLiteral("0.0.0.0"));

    // Each of these is refused: --local with --port, a port above 65535, --quiet with --verbose,
    // and a non-numeric port.
    for (const QStringList &bad : {QStringList{"--local", "--port", "1"}, QStringList{"--port", "70000"},
                                   QStringList{"--quiet", "--verbose"}, QStringList{"--port", "x"}}) {
        ServerOptions rejected;
        EXPECT_FALSE(ServerOptions::parse(bad, &rejected, &error)) << qPrintable(bad.join(' '));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ServerOptions, TheListenFileHoldsTheAddressAndTheTokenWrittenInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("listen"));
    QFile reader(path);
    // The reader opens the file before it is written, and the file is restricted to owner read and
    // write, which writeListenFile requires before it writes the token.
    ASSERT_TRUE(reader.open(QIODevice::ReadWrite));
    ASSERT_TRUE(reader.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QString error;
    // Host and port are joined with a single colon and no brackets, even for ::1, and the token
    // goes on a second line.
    ASSERT_TRUE(writeListenFile(path, QStringLiteral("::1"), 4711, "secret", &error)) << qPrintable(error);
    // A reader that opened the file before still sees the lines.
    EXPECT_EQ(reader.readAll(), QByteArray("::1:4711\nsecret\n"));
    // A path inside a directory that does not exist makes the write fail.
    EXPECT_FALSE(writeListenFile(dir.filePath(QStringLiteral("no/such/dir")), QStringLiteral("h"), 1, "secret", &error));
}

TEST(ServerOptions, AListenFileOtherUsersMayReadGetsNoToken)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("listen"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Adding ReadOther makes writeListenFile refuse, and the file stays empty, as the last check
    // shows.
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QString error;
    EXPECT_FALSE(writeListenFile(path, QStringLiteral("127.0.0.1"), 4711, "secret", &error));
    EXPECT_TRUE(error.contains(QLatin1String("open to other users"))) << qPrintable(error);
    EXPECT_EQ(file.readAll(), QByteArray());
}

TEST(AutStartRequest, ReadsOptionsValuesAndEnvironment)
{
    AutStartRequest request;
    QString error;
    // The first two values are the command and the settings group. An argument with the $$$ prefix
    // becomes an environment entry with the prefix removed. The runner id may arrive as an
    // integer, and when --cwd appears twice, the second value wins.
    ASSERT_TRUE(AutStartRequest::parse({"app -x", "/Group", "--remote", "--runnerid", 3, "--wrapper", "Qt", "--debugLog", "awl",
                                        "$$$A=1", "--hook-subprocesses", "--launcherarg", "-v", "--cwd", "@app", "--cwd", "/w"},
                                       &request, &error))
        << qPrintable(error);
    EXPECT_EQ(request.autCommand, QStringLiteral("app -x"));
    EXPECT_EQ(request.settingsGroup, QStringLiteral("/Group"));
    EXPECT_EQ(request.runnerId, 3);
    EXPECT_EQ(request.wrappers, QStringList{"Qt"});
    EXPECT_EQ(request.debugLog, QStringLiteral("awl"));
    EXPECT_EQ(request.environment, QStringList{"A=1"});
    EXPECT_TRUE(request.hookSubprocesses);
    EXPECT_EQ(request.launcherArgs, QStringList{"-v"});
    EXPECT_EQ(request.cwd, QStringLiteral("/w"));

    // Rejected requests: an empty list, --cwd without a value, a $$$ entry with an empty name, and
    // a non-numeric runner id.
    for (const QVariantList &bad : {QVariantList{}, QVariantList{"app", "", "--cwd"}, QVariantList{"app", "", "$$$=x"},
                                    QVariantList{"app", "", "--runnerid", "x"}}) {
        AutStartRequest rejected;
        EXPECT_FALSE(AutStartRequest::parse(bad, &rejected, &error));
    }
}

TEST(AutStartRequest, SplitsCommandLinesAtBlanksOutsideQuotes)
{
    // Quotes group words and are dropped: d"" gives d, while a lone "" gives one empty argument.
    // Runs of blanks separate words without producing empty entries, so a string of only blanks
    // yields an empty list.
    EXPECT_EQ(splitCommandLine(QStringLiteral("a \"b c\" d\"\"  \"\"")), (QStringList{"a", "b c", "d", ""}));
    EXPECT_EQ(splitCommandLine(QStringLiteral("  ")), QStringList());
}

} // namespace
} // namespace Pravik
