#include "ipc/tracemessages.h"

#include <QMetaType>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Pravik::TraceMessages {

namespace {

// Numbers only: a string that happens to parse is not what a peer of ours sends.
constexpr int KindShift = 30;
constexpr quint32 CountMask = (1u << KindShift) - 1;
// Kept pixels are skipped this many at a time before they are looked at one by one.
constexpr qsizetype KeptBlock = 16;
// Shorter stretches of one colour go into the literal around them.
constexpr qsizetype ShortestRepeat = 3;

void appendWord(QByteArray *out, quint32 word)
{
    out->append(reinterpret_cast<const char *>(&word), sizeof word);
}

// Runs are cut at CountMask pixels, far beyond any picture's size.
void appendRun(QByteArray *out, PixelRun kind, qsizetype count)
{
    while (count > 0) {
        const qsizetype part = std::min<qsizetype>(count, CountMask);
        appendWord(out, quint32(kind) << KindShift | quint32(part));
        count -= part;
    }
}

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

QByteArray encodeRuns(const quint32 *now, const quint32 *before, qsizetype count)
{
    QByteArray out;
    const auto keptFrom = [&](qsizetype i) {
        if (!before)
            return i;
        while (i + KeptBlock <= count && std::memcmp(now + i, before + i, KeptBlock * 4) == 0)
            i += KeptBlock;
        while (i < count && now[i] == before[i])
            ++i;
        return i;
    };
    const auto repeatedFrom = [&](qsizetype i) {
        qsizetype j = i + 1;
        while (j < count && now[j] == now[i])
            ++j;
        return j;
    };
    qsizetype i = 0;
    while (i < count) {
        const qsizetype kept = keptFrom(i);
        // A long kept stretch is taken as it is: looking for one colour in it too would cost a
        // second pass over the unchanged background.
        const qsizetype repeated = kept - i >= KeptBlock ? kept : repeatedFrom(i);
        if (kept > i && kept >= repeated) {
            appendRun(&out, PixelRun::Kept, kept - i);
            i = kept;
            continue;
        }
        if (repeated - i >= ShortestRepeat) {
            appendRun(&out, PixelRun::Repeated, repeated - i);
            appendWord(&out, now[i]);
            i = repeated;
            continue;
        }
        // As they are up to where a kept or repeated stretch starts.
        qsizetype end = i + 1;
        while (end < count && !(before && now[end] == before[end] && end + 1 < count && now[end + 1] == before[end + 1])
               && !(end + ShortestRepeat <= count && now[end] == now[end + 1] && now[end] == now[end + 2]))
            ++end;
        const qsizetype literal = end - i;
        for (qsizetype done = 0; done < literal;) {
            const qsizetype part = std::min<qsizetype>(literal - done, CountMask);
            appendWord(&out, quint32(PixelRun::Literal) << KindShift | quint32(part));
            out.append(reinterpret_cast<const char *>(now + i + done), part * 4);
            done += part;
        }
        i = end;
    }
    return out;
}

bool decodeRuns(const QByteArray &runs, quint32 *pixels, qsizetype count)
{
    const char *at = runs.constData();
    const char *const end = at + runs.size();
    qsizetype done = 0;
    while (at < end) {
        if (end - at < 4)
            return false;
        quint32 word;
        std::memcpy(&word, at, 4);
        at += 4;
        const qsizetype length = word & CountMask;
        if (length == 0 || length > count - done)
            return false;
        switch (PixelRun(word >> KindShift)) {
        case PixelRun::Kept:
            break;
        case PixelRun::Repeated: {
            if (end - at < 4)
                return false;
            quint32 pixel;
            std::memcpy(&pixel, at, 4);
            at += 4;
            std::fill(pixels + done, pixels + done + length, pixel);
            break;
        }
        case PixelRun::Literal:
            if ((end - at) / 4 < length)
                return false;
            std::memcpy(pixels + done, at, size_t(length) * 4);
            at += length * 4;
            break;
        default:
            return false;
        }
        done += length;
    }
    return done == count;
}

} // namespace Pravik::TraceMessages
