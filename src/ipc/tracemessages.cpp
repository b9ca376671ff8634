#include "ipc/tracemessages.h"

#include <QMetaType>

#include <utility>

namespace Pravik::TraceMessages {

namespace {

// Numbers only: a string that happens to parse is not what a peer of ours sends.
bool readInt(const QVariant &value, int *out)
{
    if (value.userType() != QMetaType::Int && value.userType() != QMetaType::UInt)
        return false;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < 0 || number > qlonglong(MaximumSide) * 2)
        return false;
    *out = int(number);
    return true;
}

} // namespace

ArgumentList picture(const Picture &picture)
{
    return {QVariant(picture.number),         QVariant(picture.size.width()),     QVariant(picture.size.height()),
            QVariant(picture.changed.x()),    QVariant(picture.changed.y()),      QVariant(picture.changed.width()),
            QVariant(picture.changed.height()), QVariant(picture.pixels)};
}

ArgumentList pictures(const std::vector<Picture> &pictures)
{
    ArgumentList args;
    for (const Picture &one : pictures) {
        const ArgumentList values = picture(one);
        for (const QVariant &value : values.toVariantList())
            args << value;
    }
    return args;
}

bool decodePictures(const ArgumentList &args, std::vector<Picture> *out)
{
    constexpr int Values = 8;
    if (args.isEmpty() || args.size() % Values != 0)
        return false;
    const QVariantList &values = args.toVariantList();
    std::vector<Picture> decoded(size_t(args.size() / Values));
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (!decodePicture(ArgumentList(values.mid(int(i) * Values, Values)), &decoded[i]))
            return false;
    }
    *out = std::move(decoded);
    return true;
}

bool decodePicture(const ArgumentList &args, Picture *out)
{
    if (args.size() != 8 || args.at(0).userType() != QMetaType::UInt || args.at(7).userType() != QMetaType::QByteArray)
        return false;
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (!readInt(args.at(i + 1), &values[i]))
            return false;
    }
    const QSize size(values[0], values[1]);
    const QRect changed(values[2], values[3], values[4], values[5]);
    if (size.isEmpty() || size.width() > MaximumSide || size.height() > MaximumSide)
        return false;
    if (!changed.isEmpty() && !QRect(QPoint(), size).contains(changed))
        return false;
    out->number = args.at(0).toUInt();
    out->size = size;
    out->changed = changed.isEmpty() ? QRect() : changed;
    out->pixels = args.at(7).toByteArray();
    return true;
}

} // namespace Pravik::TraceMessages
