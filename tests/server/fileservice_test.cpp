/*
 * Tests the file service's chunk codec directly and its remote commands through the static handle
 * entry point. The chunk codec packs bytes two to a UTF-16 character behind a one-character
 * marker. Each fixture test gets a fresh temporary directory, and run() turns handle's callback
 * into a blocking call. Most commands answer with a list that begins with a success flag and ends
 * with an error text. executeCommand answers with a map of named fields instead.
 */
#include "server/fileservice.h"

#include "../support/serverthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace Pravik {
namespace {

TEST(Chunk, EncodesTwoBytesPerCharacterLowByteFirst)
{
    // Three bytes give a marker plus two characters: 'A' (0x41) is the low byte and 'B' (0x42) the
    // high byte of 0x4241, and the odd 'C' sits alone in 0x0043. The '0' marker goes with this odd
    // count, and the empty input gets "1".
    const QString encoded = FileService::encodeChunk(QByteArray("ABC"));
    ASSERT_EQ(encoded.size(), 3);
    EXPECT_EQ(encoded.at(0), QLatin1Char('0'));
    EXPECT_EQ(encoded.at(1).unicode(), 0x4241);
    EXPECT_EQ(encoded.at(2).unicode(), 0x0043);
    EXPECT_EQ(FileService::encodeChunk(QByteArray()), QStringLiteral("1"));
}

TEST(Chunk, DecodingReversesEncodingAndRejectsOtherForms)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // The 256-byte run covers every byte value in an even count, and the 257-byte one adds an odd
    // tail, so both markers round-trip.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("x"), all, all + "y"}) {
        QByteArray decoded;
        ASSERT_TRUE(FileService::decodeChunk(FileService::encodeChunk(bytes), &decoded));
        EXPECT_EQ(decoded, bytes);
    }
    QByteArray decoded;
    // The test expects rejection of an unknown marker, a missing marker, a '0' marker with no
    // characters, and a '0' marker whose last character has a nonzero high byte.
    EXPECT_FALSE(FileService::decodeChunk(QStringLiteral("2ab"), &decoded));
    EXPECT_FALSE(FileService::decodeChunk(QString(), &decoded));
    EXPECT_FALSE(FileService::decodeChunk(QStringLiteral("0"), &decoded));
    EXPECT_FALSE(FileService::decodeChunk(QStringLiteral("0") + QChar(0x4142), &decoded));
}

class FileServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Runs a request and waits for its answer (a command answers from the event loop).
    FunctionCallResult<QVariant> run(const QString &name, const QVariantList &args)
    {
        // An empty optional means "not answered yet", so any answer, even a failure, ends the
        // wait.
        std::optional<FunctionCallResult<QVariant>> answer;
        // The context lives until run returns, which is after the callback fired or the 60000 ms
        // wait gave up.
        QObject context;
        FileService::handle(name, args, &context, nullptr, [&](const FunctionCallResult<QVariant> &result) { answer = result; });
        Testing::waitUntil([&] { return answer.has_value(); }, 60000);
        EXPECT_TRUE(answer.has_value());
        // If the wait timed out, the EXPECT above has already failed the test, and the fallback
        // failure keeps callers' value() calls well defined.
        return answer.value_or(FunctionCallResult<QVariant>::failure(QStringLiteral("no answer")));
    }
    // The success flag of a [flag, error] answer, with the error text in *error.
    bool succeeded(const QString &name, const QVariantList &args, QString *error = nullptr)
    {
        const QVariantList answer = run(name, args).value().toList();
        EXPECT_GE(answer.size(), 2);
        if (error)
            *error = answer.value(answer.size() - 1).toString();
        return answer.value(0).toBool();
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // GoogleTest builds a new fixture for each test, so every test starts with its own empty
    // directory, removed when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(FileServiceTest, PathsCanBeCreatedCopiedRenamedListedAndDeleted)
{
    // Without the flag set, the nested path a/b is refused while a does not exist. With it set,
    // the whole path is created.
    EXPECT_FALSE(succeeded("createPath", {path("a/b"), false}));
    EXPECT_TRUE(succeeded("createPath", {path("a/b"), true}));
    EXPECT_TRUE(run("pathExists", {path("a/b")}).value().toBool());
    // é is written as the two UTF-8 bytes C3 A9, so the file holds 3 bytes, which the size
    // property below confirms.
    EXPECT_TRUE(succeeded("createTextFile", {path("a/b/t.txt"), QStringLiteral("h\u00e9"), QStringLiteral("UTF-8")}));
    QString error;
    EXPECT_FALSE(succeeded("createTextFile", {path("a/b/t.txt"), "again", ""}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("exists")));
    QFile written(path("a/b/t.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("h\xc3\xa9"));

    // Copying onto an existing destination fails unless the overwrite flag is true.
    EXPECT_TRUE(succeeded("copyPath", {path("a"), path("c"), false}));
    EXPECT_FALSE(succeeded("copyPath", {path("a"), path("c"), false}));
    EXPECT_TRUE(succeeded("copyPath", {path("a"), path("c"), true}));
    EXPECT_TRUE(succeeded("renamePath", {path("c"), path("d")}));
    // A recursive listing names entries relative to the listed directory, and a flat one gives
    // only the top level.
    const QVariantList listing = run("getDirectoryContent", {path("d"), true}).value().toList();
    ASSERT_EQ(listing.size(), 3);
    EXPECT_EQ(listing.at(1).toStringList(), (QStringList{"b", "b/t.txt"}));
    EXPECT_EQ(run("getDirectoryContent", {path("d"), false}).value().toList().at(1).toStringList(), QStringList{"b"});

    const QVariantList size = run("getPathProperty", {path("d/b/t.txt"), "size"}).value().toList();
    EXPECT_EQ(size.at(1).toLongLong(), 3);
    // An unknown property name yields a false flag rather than a failed call.
    EXPECT_FALSE(run("getPathProperty", {path("d/b/t.txt"), "colour"}).value().toList().at(0).toBool());

    // A non-recursive delete refuses a non-empty directory, and deleteFile refuses a directory.
    EXPECT_FALSE(succeeded("deletePath", {path("d"), false}));
    EXPECT_TRUE(succeeded("deleteFile", {path("d/b/t.txt")}));
    EXPECT_FALSE(succeeded("deleteFile", {path("d/b")}));
    EXPECT_TRUE(succeeded("deletePath", {path("d"), true}));
    EXPECT_FALSE(run("pathExists", {path("d")}).value().toBool());
}

TEST_F(FileServiceTest, FilesTravelInChunks)
{
    // ChunkSize + 5 bytes cannot fit in one chunk. The first and last bytes are 0x00 and 0xff to
    // check that the extremes survive.
    QByteArray content(FileService::ChunkSize + 5, 'x');
    content[0] = '\0';
    content[content.size() - 1] = '\xff';
    QFile source(path("source.bin"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(content);
    source.close();

    QByteArray downloaded;
    qint64 offset = 0;
    // The offset travels as an 8-byte little-endian byte array. An empty chunk marks the end, and
    // the 10-round cap stops a download that never ends.
    for (int round = 0; round < 10; ++round) {
        QByteArray offsetBytes(8, '\0');
        qToLittleEndian<qint64>(offset, offsetBytes.data());
        const QVariantList answer = run("downloadFileChunk", {path("source.bin"), offsetBytes}).value().toList();
        ASSERT_EQ(answer.size(), 2);
        EXPECT_EQ(answer.at(1).toString(), QString());
        QByteArray chunk;
        ASSERT_TRUE(FileService::decodeChunk(answer.at(0).toString(), &chunk));
        if (chunk.isEmpty())
            break;
        downloaded += chunk;
        offset += chunk.size();
    }
    EXPECT_EQ(downloaded, content);

    // The first upload with false and the second with true must concatenate to the whole content.
    EXPECT_TRUE(succeeded("uploadFileChunk", {path("copy.bin"), FileService::encodeChunk(content.left(7)), false}));
    EXPECT_TRUE(succeeded("uploadFileChunk", {path("copy.bin"), FileService::encodeChunk(content.mid(7)), true}));
    QFile copy(path("copy.bin"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
    // A chunk with an unknown marker fails to decode, so the upload reports failure.
    EXPECT_FALSE(succeeded("uploadFileChunk", {path("copy.bin"), QStringLiteral("9"), true}));
}

TEST_F(FileServiceTest, CommandsRunWithoutAShellAndReportTheirOutcome)
{
    QVariantMap environment;
    environment.insert(QStringLiteral("PRAVIK_TEST_VALUE"), QStringLiteral("42 $HOME"));
    // The arguments are argv, working directory, extra environment, timeout in ms, two flags and
    // standard input. The value's $HOME stays literal, the ';' in the input is not interpreted,
    // and pwd shows the directory was applied.
    const QVariantMap answer =
        run("executeCommand", {QVariantList{"/bin/sh", "-c", "cat; echo \"$PRAVIK_TEST_VALUE\"; pwd; exit 3"}, m_dir.path(),
                               environment, 30000, false, false, QStringLiteral("in;put\n")})
            .value()
            .toMap();
    EXPECT_TRUE(answer.value("started").toBool());
    EXPECT_EQ(answer.value("exitCode").toInt(), 3);
    EXPECT_EQ(answer.value("stdout").toString(), QStringLiteral("in;put\n42 $HOME\n%1\n").arg(QDir(m_dir.path()).canonicalPath()));

    // A program that cannot start is reported by started=false with an error text, not by a failed
    // call.
    const QVariantMap missing = run("executeCommand", {QVariantList{path("nothing")}, QString(), QVariantMap(), 0, false, false, QString()})
                                    .value()
                                    .toMap();
    EXPECT_FALSE(missing.value("started").toBool());
    EXPECT_FALSE(missing.value("error").toString().isEmpty());

    // A 200 ms limit on a 30-second sleep must end in timedOut.
    const QVariantMap slow = run("executeCommand", {QVariantList{"/bin/sleep", "30"}, QString(), QVariantMap(), 200, false, false, QString()})
                                 .value()
                                 .toMap();
    EXPECT_TRUE(slow.value("timedOut").toBool());
}

TEST_F(FileServiceTest, CommandOutputIsKeptUpToItsLimitAndTheAnswerSaysWhatWasDropped)
{
    // Twice the limit on standard output, a little on standard error; the program must still
    // run to its end rather than block on a full pipe.
    const QString script = QStringLiteral("head -c %1 /dev/zero | tr '\\0' x; echo small >&2; exit 7")
                               .arg(2 * FileService::MaxCapturedOutput);
    const QVariantMap answer =
        run("executeCommand", {QVariantList{"/bin/sh", "-c", script}, QString(), QVariantMap(), 120000, false, false, QString()})
            .value()
            .toMap();
    EXPECT_EQ(answer.value("exitCode").toInt(), 7);
    EXPECT_TRUE(answer.value("truncated").toBool());
    const QString out = answer.value("stdout").toString();
    // Exactly MaxCapturedOutput characters are kept, then a newline and the notice saying what was
    // dropped.
    EXPECT_TRUE(out.startsWith(QString(int(FileService::MaxCapturedOutput), QLatin1Char('x')) + QLatin1Char('\n')));
    EXPECT_TRUE(out.endsWith(QStringLiteral("[pravikserver: output beyond 4 MiB was discarded]\n"))) << qPrintable(out.right(80));
    // Standard error has its own capture, so the overflow on standard output does not touch it.
    EXPECT_EQ(answer.value("stderr").toString(), QStringLiteral("small\n"));

    const QVariantMap small =
        run("executeCommand", {QVariantList{"/bin/echo", "hi"}, QString(), QVariantMap(), 0, false, false, QString()}).value().toMap();
    EXPECT_FALSE(small.value("truncated").toBool());
    EXPECT_EQ(small.value("stdout").toString(), QStringLiteral("hi\n"));
}

TEST_F(FileServiceTest, SystemQueriesAnswerPlainValues)
{
    // The variable is set in this process, and the service, running in the same process, must see
    // it.
    qputenv("PRAVIK_FILESERVICE_TEST", "value");
    EXPECT_EQ(run("getEnvironmentVariable", {"PRAVIK_FILESERVICE_TEST"}).value().toString(), QStringLiteral("value"));
    EXPECT_EQ(run("getOSName", {}).value().toString(), QStringLiteral("Linux"));
    // Calling a command with too few arguments fails as a call, with no [flag, error] list.
    EXPECT_TRUE(run("renamePath", {}).failed());
}

} // namespace
} // namespace Pravik
