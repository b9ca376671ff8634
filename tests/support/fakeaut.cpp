// A stand-in AUT for end-to-end tests: instead of loading the hook library it plays the hook
// itself, with the environment the server gives a started AUT.
//   getPID   -> its process id
//   echo     -> the arguments it was called with
//   a send "quit" -> "appAboutToExit" to the owner, then exit 0

#include "ipc/ipc.h"
#include "ipc/ipcresponsehandleriface.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

class FakeHook : public Pravik::IPCResponseHandlerIface
{
public:
    Pravik::IPC *ipc = nullptr;

    QVariant handleCall(int, const QString &name, const Pravik::ArgumentList &args) override
    {
        if (name == QLatin1String("getPID"))
            return QCoreApplication::applicationPid();
        if (name == QLatin1String("echo"))
            return args.toVariantList();
        return QVariant();
    }
    void handleSend(int, const QString &name, const Pravik::ArgumentList &) override
    {
        if (name == QLatin1String("quit")) {
            ipc->send(QStringLiteral("appAboutToExit"), {ipc->appId()});
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        }
    }
    void connectionClosed() override { QCoreApplication::exit(2); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    Pravik::AsyncIPC::ClientData data;
    data.kind = Pravik::AsyncIPC::ClientData::Hook;
    data.name = QStringLiteral("fakeaut");
    data.applicationId = qEnvironmentVariableIntValue("PRAVIK_APPLICATION_ID");
    data.token = qgetenv("PRAVIK_APPLICATION_TOKEN");
    const Pravik::SocketAddress address{qEnvironmentVariable("PRAVIK_SERVER_HOST"),
                                        quint16(qEnvironmentVariableIntValue("PRAVIK_SERVER_PORT"))};
    auto result = Pravik::IPC::connectTo(address, data);
    if (result.failed()) {
        std::fprintf(stderr, "fakeaut: %s\n", qPrintable(result.errorText()));
        return 1;
    }
    FakeHook hook;
    hook.ipc = result.value();
    hook.ipc->setResponseHandler(&hook);
    hook.ipc->send(QStringLiteral("applicationRegistered"), {QStringLiteral("fakeaut"), hook.ipc->appId()});
    const int code = QCoreApplication::exec();
    delete hook.ipc;
    return code;
}
