/*
 * Builds and parses the argument lists of the binary-stream messages, so that both ends agree on
 * the position and type of each value. Each builder wraps its arguments in QVariants in a fixed
 * order. Each decoder first checks the list length and the types of its non-numeric values. It
 * then reads the numeric positions through readInt or readUInt, which accept any integral QVariant
 * whose value fits the target type.
 */
#include "ipc/binarystreammessages.h"

#include <QMetaType>

#include <limits>

namespace Pravik::BinaryStreamMessages {

namespace {

// True only for integral metatypes, so a double, a bool or a numeric string is refused even though
// QVariant could convert it.
bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Numbers only: a string that happens to parse is not what a peer of ours sends.
bool readInt(const QVariant &value, int *out)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // Example: a qlonglong of 3000000000 converts with ok set but lies above the int maximum, so
    // the read fails and *out is left unchanged.
    if (!isNumber(value) || !ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    *out = int(number);
    return true;
}

bool readUInt(const QVariant &value, uint *out)
{
    bool ok = false;
    if (!isNumber(value))
        return false;
    // Unsigned 64-bit values go through toULongLong, since toLongLong cannot hold those above the
    // qlonglong maximum. Every other integral type fits a qlonglong, and there a negative value is
    // refused.
    if (value.userType() == QMetaType::ULongLong || value.userType() == QMetaType::ULong) {
        const qulonglong number = value.toULongLong(&ok);
        if (!ok || number > std::numeric_limits<uint>::max())
            return false;
        *out = uint(number);
        return true;
    }
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < 0 || number > qlonglong(std::numeric_limits<uint>::max()))
        return false;
    *out = uint(number);
    return true;
}

} // namespace

ArgumentList segment(int senderId, uint streamId, const QByteArray &segment)
{
    return {QVariant(senderId), QVariant(streamId), QVariant(segment)};
}

ArgumentList closed(int applicationId, uint streamId, uint code, const QString &message)
{
    return {QVariant(applicationId), QVariant(streamId), QVariant(code), QVariant(message)};
}

ArgumentList bytesReceived(uint streamId, uint count)
{
    return {QVariant(streamId), QVariant(count)};
}

ArgumentList configure(uint streamId, const QVariantMap &options)
{
    return {QVariant(streamId), QVariant(options)};
}

ArgumentList pause(int ownApplicationId)
{
    return {QVariant(ownApplicationId)};
}

ArgumentList resume(int ownApplicationId)
{
    return {QVariant(ownApplicationId)};
}

ArgumentList stop(uint streamId)
{
    return {QVariant(streamId)};
}

ArgumentList recordScreen(int ownApplicationId, uint format)
{
    QVariantMap options;
    options.insert(QStringLiteral("singleStream"), true);
    options.insert(QStringLiteral("targetDensity"), 0.0);
    // The format goes out as an int, not the uint it was given. The options map is built fresh on
    // each call and carries only the two fixed entries above.
    return {QVariant(ownApplicationId), QVariant(int(format)), QVariant(options)};
}

bool decodeSegment(const ArgumentList &args, Segment *out)
{
    // The byte array's type is checked before anything is written, so a wrong list leaves out
    // untouched. A bad id found afterwards still leaves the segment already copied into out.
    if (args.size() != 3 || args.at(2).userType() != QMetaType::QByteArray)
        return false;
    out->segment = args.at(2).toByteArray();
    return readInt(args.at(0), &out->senderId) && readUInt(args.at(1), &out->streamId);
}

bool decodeClosed(const ArgumentList &args, Closed *out)
{
    if (args.size() != 4 || args.at(3).userType() != QMetaType::QString)
        return false;
    out->message = args.at(3).toString();
    return readInt(args.at(0), &out->applicationId) && readUInt(args.at(1), &out->streamId)
        && readUInt(args.at(2), &out->code);
}

bool decodeBytesReceived(const ArgumentList &args, uint *streamId, uint *count)
{
    // Both values must be integral and non-negative: a count of -1 makes readUInt fail, and the
    // whole decode is false. When the stream id fails, count is never read.
    return args.size() == 2 && readUInt(args.at(0), streamId) && readUInt(args.at(1), count);
}

bool decodeConfigure(const ArgumentList &args, Configure *out)
{
    if (args.size() != 2 || args.at(1).userType() != QMetaType::QVariantMap)
        return false;
    out->options = args.at(1).toMap();
    return readUInt(args.at(0), &out->streamId);
}

bool decodeConnectionId(const ArgumentList &args, int *applicationId)
{
    return args.size() == 1 && readInt(args.at(0), applicationId);
}

bool decodeStop(const ArgumentList &args, uint *streamId)
{
    return args.size() == 1 && readUInt(args.at(0), streamId);
}

bool decodeRecordScreenReply(const ArgumentList &args, uint *streamId, uint *format)
{
    // Needs at least two values, and any after the format are ignored, whereas the other decoders
    // demand an exact count.
    return args.size() >= 2 && readUInt(args.at(0), streamId) && readUInt(args.at(1), format);
}

} // namespace Pravik::BinaryStreamMessages
