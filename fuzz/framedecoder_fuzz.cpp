// Arbitrary byte streams through the frame decoder and every payload decoder: nothing may
// crash, allocate beyond the input, or decode to something that does not encode back.

#include "ipc/framecodec.h"
#include "ipc/messagecodec.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

void checkFrame(const QByteArray &frame, const Pravik::FrameHeader &header)
{
    using namespace Pravik;
    if (frame.size() < Frame::PayloadOffset || Frame::readHeader(frame).serial != header.serial)
        __builtin_trap();
    QString name;
    QVariantList values;
    QString error;
    if (MessageCodec::decodeMessage(frame, &name, &values, &error)) {
        // What decodes must encode and decode to the same bytes again.
        const QByteArray again = MessageCodec::encodeMessage(header, name, values);
        QString name2;
        QVariantList values2;
        if (!MessageCodec::decodeMessage(again, &name2, &values2, &error) || name2 != name
            || MessageCodec::encodeMessage(header, name2, values2) != again)
            __builtin_trap();
    }
    MessageCodec::decodeReply(frame, &values, &error);
    MessageCodec::decodeError(frame, &name, &error);
    HelloData hello;
    MessageCodec::decodeHello(frame, &hello, &error);
    WelcomeData welcome;
    MessageCodec::decodeWelcome(frame, &welcome, &error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(&discardMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks how the stream is cut into reads, as a socket would.
    const int step = 1 + data[0] % 64;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);
    Pravik::FrameDecoder decoder(64 * 1024);
    for (int offset = 0; offset < length; offset += step) {
        decoder.append(bytes + offset, qMin(step, length - offset));
        QByteArray frame;
        Pravik::FrameHeader header;
        Pravik::FrameDecoder::Status status;
        while ((status = decoder.next(&frame, &header)) == Pravik::FrameDecoder::Ready)
            checkFrame(frame, header);
        if (status == Pravik::FrameDecoder::Failed)
            break;
    }
    return 0;
}
