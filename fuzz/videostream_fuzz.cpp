// A video stream from an AUT as the runner receives it: the input is a sequence of IPC
// messages for the stream proxy (segments, closes, malformed argument lists, calls, a lost
// connection) mixed with the consumer's controls, and the proxy's segments go through the
// record parser of the stream muxer into an MP4 file in memory. Nothing may crash, hang,
// grow without bound, or close the stream more than once.

#include "ipc/ipcresponsehandleriface.h"
#include "video/binarystreamchannel.h"
#include "ipc/binarystreammessages.h"
#include "video/h264streammuxer.h"
#include "video/transmission.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QBuffer>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// The ids the proxy is made for; cases 1 to 3 send segments and closes with shifted ids, which
// belong to some other stream.
constexpr int AutId = 4;
constexpr uint StreamId = 7;

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

// The connection: sends go nowhere, calls are answered at once as a dead peer would.
class NullChannel : public Pravik::BinaryStreamChannel
{
public:
    // Keeps the address of the loop's handler variable, so that the handler the proxy installs
    // through setMessageHandler lands there and the loop can feed messages straight to it.
    explicit NullChannel(Pravik::IPCResponseHandlerIface **handler)
        : m_handler(handler)
    {
    }
    int ownApplicationId() const override { return 12; }
    void send(int, const QString &, const Pravik::ArgumentList &) override {}
    void asyncCall(int, const QString &, const Pravik::ArgumentList &,
                   Pravik::ResponseListener<Pravik::ArgumentList> *listener) override
    {
        // Fails each call before asyncCall returns, so a caller never waits for an answer.
        listener->error(QStringLiteral("no peer"));
    }
    void setMessageHandler(Pravik::IPCResponseHandlerIface *handler) override { *m_handler = handler; }

private:
    Pravik::IPCResponseHandlerIface **m_handler;
};

// Traps unless a handled call is answered with exactly the error text "Unsupported call". Case 6
// reads answered as soon as handleCall returns, so the answer must come synchronously.
class CallAnswer : public Pravik::ResponseListener<Pravik::ArgumentList>
{
public:
    void response(Pravik::FunctionCallResult<Pravik::ArgumentList> result) override
    {
        if (result.errorText() != QLatin1String("Unsupported call"))
            __builtin_trap();
        answered = true;
    }
    bool answered = false;
};

// Reads the fuzz input from front to back. Past the end, byte() gives 0 and bytes() gives fewer
// bytes or none, so each read stays in bounds and the loop ends once the input is used up.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_offset >= m_size; }
    uint8_t byte() { return atEnd() ? 0 : m_data[m_offset++]; }
    QByteArray bytes(size_t count)
    {
        // m_offset never passes m_size, because every advance is either clamped here or checked in
        // byte(), so this subtraction cannot wrap.
        count = std::min(count, m_size - m_offset);
        QByteArray result(reinterpret_cast<const char *>(m_data + m_offset), int(count));
        m_offset += count;
        return result;
    }
    // A length prefix of two bytes, then that many bytes.
    QByteArray chunk()
    {
        // The length is built from the next two bytes, so it is at most 65535.
        const size_t length = (size_t(byte()) << 8) | byte();
        return bytes(length);
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

// Builds a random argument for case 4, chosen by the next byte modulo 7: an int, a uint, a byte
// array, a string, a map with an fpsLimit entry, a double or, for 6, an invalid QVariant.
QVariant anyValue(Input &input)
{
    switch (input.byte() % 7) {
    case 0:
        return QVariant(int(int8_t(input.byte())));
    case 1:
        return QVariant(uint(input.byte()));
    case 2:
        return QVariant(input.chunk());
    case 3:
        return QVariant(QString::fromUtf8(input.chunk()));
    case 4:
        return QVariant(QVariantMap{{QStringLiteral("fpsLimit"), int(input.byte())}});
    case 5:
        return QVariant(double(int8_t(input.byte())) / 3.0);
    default:
        return QVariant();
    }
}

// Picks one of the four stream message names, or a name the proxy does not know, by the next byte
// modulo 5. The array holds pointers to static strings, so the returned reference stays valid
// after the call.
const QString &anyName(Input &input)
{
    namespace M = Pravik::BinaryStreamMessages;
    static const QString other = QStringLiteral("somethingElse");
    const QString *names[] = {&M::SegmentName, &M::ClosedName, &M::BytesReceivedName, &M::StopName, &other};
    return *names[input.byte() % 5];
}

} // namespace

// Runs once per process. The QCoreApplication lives for the whole run, and both Qt and FFmpeg
// logging are silenced so that the fuzzer's output is not flooded.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_videostream";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    qInstallMessageHandler(&discardMessage);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace M = Pravik::BinaryStreamMessages;
    using Pravik::BinaryStream;
    Input input(data, size);
    // Stays null until the proxy calls setMessageHandler on the channel; while it is null, target
    // is null and every message case is skipped.
    Pravik::IPCResponseHandlerIface *handler = nullptr;
    auto *proxy = new Pravik::Transmission(std::make_unique<NullChannel>(&handler), AutId, StreamId, 2);
    auto *output = new QBuffer;
    output->open(QIODevice::WriteOnly);
    auto muxer = std::make_unique<Pravik::Video::H264StreamMuxer>(proxy, output);
    int closes = 0;
    // Counts the closed signals. The check after each op allows one close, and only once the muxer
    // has detached.
    QObject::connect(muxer.get(), &Pravik::BinaryStreamControl::closed, [&](uint, const QString &) { ++closes; });

    while (!input.atEnd()) {
        const uint8_t op = input.byte();
        // The proxy goes with the muxer once the stream has ended.
        Pravik::IPCResponseHandlerIface *const target = muxer->isDetached() ? nullptr : handler;
        // The low three bits pick the action. In cases 1 and 2 the high four bits shift an id: op
        // 0x11 sends a segment with AUT id 5.
        switch (op % 8) {
        case 0:
            if (target)
                target->handleSend(AutId, M::SegmentName, M::segment(AutId, StreamId, input.chunk()));
            break;
        case 1:
            if (target)
                target->handleSend(AutId, M::SegmentName, M::segment(AutId + (op >> 4), StreamId, input.chunk()));
            break;
        case 2:
            if (target)
                target->handleSend(AutId, M::SegmentName, M::segment(AutId, StreamId + (op >> 4), input.chunk()));
            break;
        // Each of the two low bits of ids switches one id. A value of 0 closes this very stream; 3
        // sends a close for AUT id 5 and stream id 8.
        case 3: {
            const uint8_t ids = input.byte();
            const uint code = input.byte();
            const QString message = QString::fromUtf8(input.chunk());
            if (target)
                target->handleSend(AutId, M::ClosedName,
                                   M::closed(AutId + (ids & 1), StreamId + ((ids >> 1) & 1), code, message));
            break;
        }
        // Sends up to four random arguments under a random name. The sender id is a signed byte,
        // so it can be negative.
        case 4: {
            const QString &name = anyName(input);
            Pravik::ArgumentList args;
            for (int count = input.byte() % 5; count > 0; --count)
                args << anyValue(input);
            if (target)
                target->handleSend(int(int8_t(input.byte())), name, args);
            break;
        }
        // The consumer's controls, which run whether or not the proxy is still attached.
        case 5:
            switch (input.byte() % 4) {
            case 0:
                muxer->stop();
                break;
            case 1:
                muxer->pause();
                break;
            case 2:
                muxer->resume();
                break;
            default:
                muxer->configure({{QStringLiteral("fpsLimit"), int(input.byte())}});
                break;
            }
            break;
        // A call must be answered before handleCall returns; CallAnswer traps on any other error
        // text.
        case 6:
            if (target) {
                CallAnswer answer;
                target->handleCall(AutId, M::RecordScreenName, {}, &answer);
                if (!answer.answered)
                    __builtin_trap();
            }
            break;
        // Ops whose low three bits are 7 stand for a lost connection.
        default:
            if (target)
                target->connectionClosed();
            break;
        }
        if (closes > 1 || (closes == 1 && !muxer->isDetached()))
            __builtin_trap();
    }
    // The muxer goes first, then deferred deletes are delivered, so objects handed to deleteLater
    // are freed within this input rather than piling up across runs.
    muxer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
