#include "ipc/tracemessages.h"

#include <QMetaType>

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
