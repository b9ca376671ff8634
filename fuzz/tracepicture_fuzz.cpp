// A trace picture an AUT sends ("tracePicture") as the runner checks it and lays it over the
// picture before it: the input's first 14 bytes are the picture's number and six 16-bit
// sizes (width, height, and the changed rectangle), the rest its pixels (rows or runs). Nothing
// may crash or allocate what the sizes name beyond the limit, and a picture laid over
// successfully has the size the message named.

#include "ipc/tracemessages.h"
#include "runner/tracepictures.h"

#include <QCoreApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

int sizeAt(const uint8_t *data, int index)
{
    return (int(data[index]) << 8 | data[index + 1]) - 256;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "tracepicture_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    qInstallMessageHandler(discardMessage);
    if (size < 14)
        return 0;
    Pravik::ArgumentList args{QVariant(uint(data[0]) << 8 | data[1])};
    for (int i = 0; i < 6; ++i)
        args << QVariant(sizeAt(data, 2 + 2 * i));
    args << QVariant(QByteArray(reinterpret_cast<const char *>(data + 14), int(size - 14)));
    Pravik::TraceMessages::Picture picture;
    if (!Pravik::TraceMessages::decodePicture(args, &picture))
        return 0;
    if (picture.size.width() > Pravik::TraceMessages::MaximumSide || picture.size.height() > Pravik::TraceMessages::MaximumSide)
        __builtin_trap();
    // What the limit allows is too much for a fuzzer's memory.
    if (qint64(picture.size.width()) * picture.size.height() > (1 << 20))
        return 0;
    // Over a picture of that size, and over none.
    QImage before(picture.size, QImage::Format_RGB32);
    before.fill(Qt::white);
    for (QImage image : {before, QImage()}) {
        QString error;
        if (Pravik::applyTracePicture(&image, picture, picture.pixels, &error) && !picture.changed.isEmpty()
            && image.size() != picture.size)
            __builtin_trap();
    }
    return 0;
}
