// A stand-in AUT for end-to-end tests. Instead of loading the hook library it plays the hook
// itself at the protocol level, with the environment the server gives a started AUT
// (PRAVIK_SERVER_HOST/PORT, PRAVIK_APPLICATION_ID/TOKEN, PRAVIK_AUT_NAME).
//
// Once connected it registers with its owner: "applicationRegistered" with its name
// (PRAVIK_AUT_NAME, else its program name) and its application id. Then:
//   call "getPID"                 -> its process id
//   call "autInfo" "startTime"    -> its start, in milliseconds since the epoch
//   call "autInfo" "arguments"    -> its argv, program included
//   call "echo"                   -> the arguments it was called with
//   send "testSuiteVersion", "initDone" -> taken note of
//   send "requestAnswer"          -> send "answer" to the owner (a script's isFrozen)
//   send "quit"                   -> "appAboutToExit" to the owner, then exit 0 on "exitDone"
//                                    (or after 5 s without it)
//   connection lost               -> exit 2
//
// Switches for the failure cases:
//   --no-register        never registers (a start that times out)
//   --hang               registers but never answers a call
//   --exit-after-init    on "initDone", leaves as on "quit"
//   --crash-after-init   on "initDone", sends "appCrashed" with a text and ends at once with
//                        status 3 (an exit, not a signal, so that no core file is written
//                        and the server reports no second crash)
//   --crash-on-term      on SIGTERM (how the server ends an AUT after its test case), sends
//                        "appCrashed" with a text and ends with status 3, as an application
//                        whose hook catches a crash while it is being ended
//   --raw-screenshots    an AUT whose hook cannot stream video: refuses "recordScreen" and
//                        answers "rawScreenshot" with a grey 64x48 picture (qCompress'ed BMP)

#include "ipc/ipc.h"
#include "ipc/ipcresponsehandleriface.h"
#include "shared/accesstoken.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> s_terminated{false};

void noteTermination(int)
{
    s_terminated = true;
}

constexpr int kExitDoneWaitMs = 5000;

class FakeHook : public Pravik::IPCResponseHandlerIface
{
public:
    Pravik::IPC *ipc = nullptr;
    qint64 startTime = QDateTime::currentMSecsSinceEpoch();
    bool hang = false;
    bool exitAfterInit = false;
    bool crashAfterInit = false;
    bool rawScreenshots = false;
    QString pidFile;

    void handleCall(int, const QString &name, const Pravik::ArgumentList &args,
                    Pravik::ResponseListener<Pravik::ArgumentList> *listener) override
    {
        if (hang)
            return;
        if (rawScreenshots && name == QLatin1String("recordScreen")) {
            listener->error(QStringLiteral("Unknown function recordScreen"));
            return;
        }
        listener->success(Pravik::ArgumentList{answer(name, args)});
    }
    void handleSend(int, const QString &name, const Pravik::ArgumentList &) override
    {
        if (name == QLatin1String("quit")) {
            leave();
        } else if (name == QLatin1String("requestAnswer")) {
            if (hang)
                return;
            if (!pidFile.isEmpty())
                writePidFile();
            ipc->send(QStringLiteral("answer"), {});
        } else if (name == QLatin1String("exitDone")) {
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        } else if (name == QLatin1String("initDone")) {
            if (crashAfterInit) {
                ipc->send(QStringLiteral("appCrashed"), {ipc->appId(), QStringLiteral("fakeaut: simulated crash")});
                std::fflush(nullptr);
                std::_Exit(3);
            }
            if (exitAfterInit)
                leave();
        }
    }
    void connectionClosed() override { QCoreApplication::exit(2); }

private:
    QVariant answer(const QString &name, const Pravik::ArgumentList &args) const
    {
        if (name == QLatin1String("getPID"))
            return QCoreApplication::applicationPid();
        if (name == QLatin1String("autInfo")) {
            const QString what = args.isEmpty() ? QString() : args.at(0).toString();
            if (what == QLatin1String("startTime"))
                return startTime;
            if (what == QLatin1String("arguments"))
                return QCoreApplication::arguments();
            return QVariant();
        }
        if (name == QLatin1String("echo"))
            return args.toVariantList();
        if (name == QLatin1String("rawScreenshot") && rawScreenshots)
            return QVariantMap{{QStringLiteral("image"), qCompress(greyBitmap(64, 48))},
                               {QStringLiteral("transform"), QVariantList{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}},
                               {QStringLiteral("density"), 1.0}};
        return QVariant();
    }
    // A 32-bit BMP file of one grey, written by hand: this program has no Qt Gui.
    static QByteArray greyBitmap(int width, int height)
    {
        QByteArray bytes;
        const auto put = [&bytes](quint32 value, int size) {
            for (int i = 0; i < size; ++i)
                bytes.append(char((value >> (8 * i)) & 0xff));
        };
        const quint32 pixels = quint32(width * height * 4);
        bytes.append("BM");
        put(54 + pixels, 4);
        put(0, 4);
        put(54, 4);
        put(40, 4);
        put(quint32(width), 4);
        put(quint32(height), 4);
        put(1, 2);
        put(32, 2);
        put(0, 4);
        put(pixels, 4);
        put(2835, 4);
        put(2835, 4);
        put(0, 4);
        put(0, 4);
        bytes.append(QByteArray(int(pixels), char(0x80)));
        return bytes;
    }
    void writePidFile() const
    {
        // Written beside and renamed, so that a test never reads half a number.
        QFile file(pidFile + QStringLiteral(".part"));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QByteArray::number(QCoreApplication::applicationPid())) < 0 || !file.flush()) {
            std::fprintf(stderr, "fakeaut: cannot write %s\n", qPrintable(pidFile));
            return;
        }
        file.close();
        QFile::remove(pidFile);
        QFile::rename(file.fileName(), pidFile);
    }
    void leave()
    {
        ipc->send(QStringLiteral("appAboutToExit"), {ipc->appId()});
        QTimer::singleShot(kExitDoneWaitMs, [] { QCoreApplication::exit(0); });
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The server preloads the real hook into every program it starts. This one plays the
    // hook itself, so it takes the hook's variables before QCoreApplication exists (the
    // hook would remove them from the environment there) and leaves the hook nothing to
    // connect to.
    const QString serverHost = qEnvironmentVariable("PRAVIK_SERVER_HOST");
    const quint16 serverPort = quint16(qEnvironmentVariableIntValue("PRAVIK_SERVER_PORT"));
    const int applicationId = qEnvironmentVariableIntValue("PRAVIK_APPLICATION_ID");
    const QByteArray token = qgetenv("PRAVIK_APPLICATION_TOKEN");
    const QString autName = qEnvironmentVariable("PRAVIK_AUT_NAME");
    qunsetenv("PRAVIK_SERVER_HOST");
    qunsetenv("PRAVIK_SERVER_PORT");
    qunsetenv("PRAVIK_ATTACH_PORT");
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    FakeHook hook;
    hook.hang = arguments.contains(QStringLiteral("--hang"));
    hook.exitAfterInit = arguments.contains(QStringLiteral("--exit-after-init"));
    hook.crashAfterInit = arguments.contains(QStringLiteral("--crash-after-init"));
    hook.rawScreenshots = arguments.contains(QStringLiteral("--raw-screenshots"));
    const int pidFile = arguments.indexOf(QStringLiteral("--pidfile"));
    if (pidFile > 0)
        hook.pidFile = arguments.value(pidFile + 1);

    Pravik::AsyncIPC::ClientData data;
    data.kind = Pravik::AsyncIPC::ClientData::Hook;
    data.name = QStringLiteral("fakeaut");
    data.applicationId = applicationId;
    data.secret = token.isEmpty() ? Pravik::AccessToken::forServer(serverHost, serverPort) : token;
    const Pravik::SocketAddress address{serverHost, serverPort};
    auto result = Pravik::IPC::connectTo(address, data);
    if (result.failed()) {
        std::fprintf(stderr, "fakeaut: %s\n", qPrintable(result.errorText()));
        return 1;
    }
    hook.ipc = result.value();
    hook.ipc->setResponseHandler(&hook);
    if (!arguments.contains(QStringLiteral("--no-register"))) {
        QString name = autName;
        if (name.isEmpty())
            name = QCoreApplication::applicationName();
        hook.ipc->send(QStringLiteral("applicationRegistered"), {name, hook.ipc->appId()});
    }
    if (arguments.contains(QStringLiteral("--crash-on-term"))) {
        std::signal(SIGTERM, noteTermination);
        auto *poll = new QTimer(&application);
        QObject::connect(poll, &QTimer::timeout, [&hook] {
            if (!s_terminated)
                return;
            hook.ipc->send(QStringLiteral("appCrashed"), {hook.ipc->appId(), QStringLiteral("fakeaut: crashed while ending")});
            std::fflush(nullptr);
            std::_Exit(3);
        });
        poll->start(20);
    }
    const int code = QCoreApplication::exec();
    delete hook.ipc;
    return code;
}
