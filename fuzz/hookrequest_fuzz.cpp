// The hook's handling of request arguments from the wire: a frame payload is decoded as the
// IPC library does, then handed as a call and as a send to every handler module, against
// a few live objects. No input may crash the application the hook lives in.

#include "hook/handlermodules.h"
#include "hook/hookcontext.h"
#include "ipc/framecodec.h"
#include "ipc/messagecodec.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <cstddef>
#include <cstdint>

namespace {

struct World
{
    World()
    {
        static int argc = 1;
        static char name[] = "fuzz_hookrequest";
        static char *argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        registerAllHandlers(context);
        root.setObjectName(QStringLiteral("root"));
        for (int i = 0; i < 3; ++i) {
            auto *child = new QTimer(&root);
            child->setObjectName(QStringLiteral("child%1").arg(i));
        }
    }
    // Each input starts from the same objects and ids; what it made goes with it.
    void reset()
    {
        context.runCleanups();
        context.reference(&root);
        for (QObject *child : root.children())
            context.reference(child);
    }
    QCoreApplication *application = nullptr;
    // No peer: nothing is sent, and no handler waits for an answer.
    Pravik::HookContext context{nullptr};
    QObject root;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World world;
    world.reset();
    Pravik::FrameHeader header;
    header.type = Pravik::FrameType::Call;
    header.serial = 1;
    const QByteArray frame = Pravik::Frame::encode(header, QByteArray(reinterpret_cast<const char *>(data), int(size)));
    QString name;
    QVariantList args;
    QString error;
    if (!Pravik::MessageCodec::decodeMessage(frame, &name, &args, &error))
        return 0;
    // Requests that end the process or the test's hold on it are not for a fuzzer.
    if (name == QLatin1String("exitDone"))
        return 0;
    world.context.dispatcher().call(Pravik::HookRequest{-1, name, args});
    world.context.dispatcher().send(Pravik::HookRequest{-1, name, args});
    return 0;
}
