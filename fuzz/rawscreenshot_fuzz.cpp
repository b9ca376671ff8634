// An AUT's answer to "rawScreenshot" as the runner reads it, for a video it records itself and
// for the screenshot of a failure: the input's first byte picks the shape of the answer (the
// number of values, the transform's length), the rest is the compressed picture. Nothing may
// crash, and a picture that is not one is a failure, never an empty success.

#include "video/screenshotreply.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "rawscreenshot_fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    qInstallMessageHandler(discardMessage);
    if (size == 0)
        return 0;
    const uint8_t shape = data[0];
    const QByteArray image(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QVariantList transform;
    for (int i = 0; i < (shape & 7); ++i)
        transform << double(i);
    QVariantMap map{{QStringLiteral("image"), image}, {QStringLiteral("transform"), transform},
                    {QStringLiteral("density"), double(shape >> 4)}};
    Pravik::ArgumentList values;
    for (int i = 0; i < ((shape >> 3) & 1) + 1; ++i)
        values << map;
    const Pravik::FunctionCallResult<Pravik::Screenshot> picture =
        Pravik::screenshotFromReply(Pravik::FunctionCallResult<Pravik::ArgumentList>(values));
    if (picture.succeeded() && picture.value().image.isNull())
        __builtin_trap();
    return 0;
}
