// File transfers against a scripted server: the exact requests, and what the runner makes of
// answers the real server never gives (a chunk that does not decode, a refusal half-way).

#include "runnerprotocol.h"

#include "shared/filechunk.h"

#include <QFile>
#include <QtEndian>

#include <memory>

namespace Pravik {
namespace {

using namespace Testing;

// The fixture opens a remote-host handle and scripts the answers to the chunk requests.
class RunnerRemoteFiles : public RunnerProtocolTest
{
protected:
    // A negative handle fails the test but is still returned, so later calls run against it.
    int connect(Runner &runner)
    {
        QString error;
        const int handle = runner.remoteHost().connectToDefaultPravikServer(&error);
        EXPECT_GE(handle, 0) << qPrintable(error);
        return handle;
    }
    static qint64 offsetOf(const Received &call)
    {
        const QByteArray bytes = call.args.value(1).toByteArray();
        // The offset travels as 8 little-endian bytes. Any other size gives -1, which matches no
        // expected offset.
        return bytes.size() == 8 ? qFromLittleEndian<qint64>(bytes.constData()) : -1;
    }
    // Answers each download request with the next of chunks.
    void serveDownload(const QList<QVariant> &answers)
    {
        // The script is a non-mutable lambda that gets copied, so the position in answers lives
        // behind a shared pointer that every copy advances.
        auto next = std::make_shared<int>(0);
        m_server.setCallScript([answers, next](ScriptedServer &, const Received &call) {
            if (call.name != QLatin1String("downloadFileChunk"))
                return ScriptedServer::defaultAnswer(call);
            // Past the end of answers, value() gives an invalid QVariant, the same as the
            // "nothing" row below.
            return Answer::with(answers.value((*next)++));
        });
    }
    QString localPath() const { return m_dir.filePath(QStringLiteral("local.bin")); }
};

TEST_F(RunnerRemoteFiles, DownloadAsksFromEachNewOffsetUntilAnEmptyChunk)
{
    Runner &runner = makeRunner();
    const int handle = connect(runner);
    // Three answers: 3 bytes, 4 bytes, then an empty chunk that ends the download.
    serveDownload({QVariantList{FileChunk::encode("abc"), QString()},
                   QVariantList{FileChunk::encode("defg"), QString()},
                   QVariantList{FileChunk::encode(QByteArray()), QString()}});
    QString error;
    ASSERT_TRUE(runner.remoteHost().remoteDownloadFile(handle, QStringLiteral("/remote/file"), localPath(), &error))
        << qPrintable(error);
    QFile file(localPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("abcdefg"));

    const QList<Received> calls = m_server.received(QStringLiteral("downloadFileChunk"));
    ASSERT_EQ(calls.size(), 3);
    // Each offset is the sum of the bytes before it: 0, then 0 + 3 = 3, then 3 + 4 = 7.
    const qint64 expected[] = {0, 3, 7};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].args.value(0).toString(), QStringLiteral("/remote/file"));
        EXPECT_EQ(offsetOf(calls[i]), expected[i]);
    }
}

TEST_F(RunnerRemoteFiles, ABadAnswerHalfWayFailsTheDownloadAndRemovesThePartialFile)
{
    struct Row
    {
        const char *name;
        QVariant badAnswer;
        QString error;
    };
    // Each bad answer follows one good chunk, so a partial local file exists before the failure
    // and must be gone after it.
    const std::vector<Row> rows{
        {"chunk that does not decode", QVariantList{QStringLiteral("2xyz"), QString()},
         QStringLiteral("Download failed. File chunk data could not be decoded. Wrong format.\n")},
        {"refusal with a reason", QVariantList{QVariant(), QStringLiteral("disk gone")}, QStringLiteral("disk gone")},
        {"no list", QStringLiteral("abc"), QStringLiteral("Invalid return value from remote invocation.")},
        {"nothing", QVariant(), QStringLiteral("Invalid return value from remote invocation.")},
    };
    Runner &runner = makeRunner();
    const int handle = connect(runner);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Calling serveDownload again makes a fresh counter for each row, so every row starts with
        // the good chunk.
        serveDownload({QVariantList{FileChunk::encode("abc"), QString()}, row.badAnswer});
        QString error;
        EXPECT_FALSE(runner.remoteHost().remoteDownloadFile(handle, QStringLiteral("/remote/file"), localPath(), &error));
        EXPECT_EQ(error, row.error);
        EXPECT_FALSE(QFile::exists(localPath()));
    }
}

TEST_F(RunnerRemoteFiles, UploadSendsFullChunksAppendingAfterTheFirstAndStopsAtARefusal)
{
    // Two full chunks plus one byte. The 'y' starts the second chunk, so a shifted split would
    // show in the comparison.
    QByteArray contents(FileChunk::ChunkSize * 2 + 1, 'x');
    contents[FileChunk::ChunkSize] = 'y';
    const QString local = m_dir.filePath(QStringLiteral("upload.bin"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();

    m_server.setCallScript([](ScriptedServer &server, const Received &call) {
        if (call.name != QLatin1String("uploadFileChunk"))
            return ScriptedServer::defaultAnswer(call);
        // The second chunk is refused.
        const bool refuse = server.received(QStringLiteral("uploadFileChunk")).size() == 2;
        // Each answer is a list of success and message; an empty message goes with success.
        return Answer::with(QVariantList{!refuse, refuse ? QStringLiteral("quota exceeded") : QString()});
    });
    Runner &runner = makeRunner();
    const int handle = connect(runner);
    QString error;
    EXPECT_FALSE(runner.remoteHost().remoteUploadFile(handle, local, QStringLiteral("/remote/up.bin"), &error));
    EXPECT_EQ(error, QStringLiteral("quota exceeded"));

    const QList<Received> calls = m_server.received(QStringLiteral("uploadFileChunk"));
    // The refusal stops the upload: the one-byte third chunk is never sent.
    ASSERT_EQ(calls.size(), 2);
    QByteArray first, second;
    ASSERT_TRUE(FileChunk::decode(calls[0].args.value(1).toString(), &first));
    ASSERT_TRUE(FileChunk::decode(calls[1].args.value(1).toString(), &second));
    EXPECT_EQ(first, contents.left(FileChunk::ChunkSize));
    EXPECT_EQ(second, contents.mid(FileChunk::ChunkSize, FileChunk::ChunkSize));
    EXPECT_EQ(calls[0].args.value(0).toString(), QStringLiteral("/remote/up.bin"));
    // The third value is the append flag: false on the first chunk so the remote file starts over,
    // true after it.
    EXPECT_FALSE(calls[0].args.value(2).toBool());
    EXPECT_TRUE(calls[1].args.value(2).toBool());
}

TEST_F(RunnerRemoteFiles, ExecuteCommandSendsTheSevenValuesTheServerReads)
{
    m_server.setCallScript([](ScriptedServer &, const Received &call) {
        if (call.name != QLatin1String("executeCommand"))
            return ScriptedServer::defaultAnswer(call);
        return Answer::with(QVariantMap{{QStringLiteral("started"), true}});
    });
    Runner &runner = makeRunner();
    const int handle = connect(runner);
    QString error;
    const QVariantMap environment{{QStringLiteral("A"), QStringLiteral("1")}};
    // The arguments: command, working directory, environment, 5000, two flags and the input. They
    // should reach the server in this order.
    const QMap<QString, QVariant> answer =
        runner.remoteHost().executeCommand(handle, {QStringLiteral("ls"), QStringLiteral("-l")}, QStringLiteral("/tmp"),
                              environment, 5000, true, false, QStringLiteral("input"), &error);
    EXPECT_TRUE(answer.value(QStringLiteral("started")).toBool());
    const QList<Received> calls = m_server.received(QStringLiteral("executeCommand"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].to, -1);
    EXPECT_EQ(calls[0].args, (QVariantList{QVariantList{QStringLiteral("ls"), QStringLiteral("-l")},
                                           QStringLiteral("/tmp"), environment, 5000, true, false,
                                           QStringLiteral("input")}));
}

} // namespace
} // namespace Pravik
