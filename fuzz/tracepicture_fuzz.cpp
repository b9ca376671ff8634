// The trace pictures an AUT sends ("tracePicture") as the runner checks them and lays each
// over the picture before it: the input is the message's byte array, pictures of eight 32-bit
// little-endian numbers (number, width, height, the changed rectangle, pixel byte count) and
// their pixels (rows or runs). Nothing may crash or allocate what the sizes name beyond the
// limit, and a picture laid over successfully has the size the message named.

#include "ipc/tracemessages.h"
#include "runner/tracepictures.h"

#include <QCoreApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "tracepicture_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    qInstallMessageHandler(discardMessage);
    std::vector<Pravik::TraceMessages::Picture> pictures;
    const QByteArray message(reinterpret_cast<const char *>(data), int(size));
    if (!Pravik::TraceMessages::decodePictures({QVariant(message)}, &pictures))
        return 0;
    QImage image;
    for (const Pravik::TraceMessages::Picture &picture : pictures) {
        if (picture.size.width() > Pravik::TraceMessages::MaximumSide
            || picture.size.height() > Pravik::TraceMessages::MaximumSide)
            __builtin_trap();
        // What the limit allows is too much for a fuzzer's memory.
        if (qint64(picture.size.width()) * picture.size.height() > (1 << 20))
            return 0;
        // Over the picture before it (none at first), and over a fresh one of its size.
        QImage before(picture.size, QImage::Format_RGB32);
        before.fill(Qt::white);
        for (QImage *over : {&image, &before}) {
            QString error;
            if (Pravik::applyTracePicture(over, picture, picture.pixels, &error)) {
                if (!picture.changed.isEmpty() && over->size() != picture.size)
                    __builtin_trap();
            } else if (over == &image) {
                image = QImage();
            }
        }
    }
    return 0;
}
