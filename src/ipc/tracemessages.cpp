/*
 * Packs trace pictures into one byte array and unpacks it with bounds checks, and codes pixel rows
 * as runs against the previous picture's rows. Each picture is a little-endian header of eight
 * words followed by its pixel bytes; decodePictures reads them one after another until the array
 * ends and refuses the whole list on any bad header. encodeRuns walks the pixels and picks a kept,
 * repeated or literal run at each position. decodeRuns lays those runs over a buffer that already
 * holds the previous pixels.
 */
#include "ipc/tracemessages.h"

#include <QMetaType>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Pravik::TraceMessages {

namespace {

// A run word keeps its kind in the top two bits and its pixel count in the low 30, so CountMask is
// 2^30 - 1.
constexpr int KindShift = 30;
constexpr quint32 CountMask = (1u << KindShift) - 1;
// Kept pixels are skipped this many at a time before they are looked at one by one.
constexpr qsizetype KeptBlock = 16;
// Shorter stretches of one colour go into the literal around them.
constexpr qsizetype ShortestRepeat = 3;

// Written in the machine's byte order, unlike the picture headers, which are written
// little-endian.
void appendWord(QByteArray *out, quint32 word)
{
    out->append(reinterpret_cast<const char *>(&word), sizeof word);
}

// Runs are cut at CountMask pixels, far beyond any picture's size.
void appendRun(QByteArray *out, PixelRun kind, qsizetype count)
{
    while (count > 0) {
        // For example, a count of CountMask + 5 becomes two words, CountMask and then 5, each with
        // the same kind.
        const qsizetype part = std::min<qsizetype>(count, CountMask);
        appendWord(out, quint32(kind) << KindShift | quint32(part));
        count -= part;
    }
}

// A picture's header: its number, size, changed rectangle and pixel byte count.
constexpr int HeaderValues = 8;
constexpr int HeaderBytes = HeaderValues * 4;

void appendLittleEndian(QByteArray *out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out->append(reinterpret_cast<const char *>(&little), sizeof little);
}

} // namespace

ArgumentList picture(const Picture &picture)
{
    return pictures({picture});
}

ArgumentList pictures(const std::vector<Picture> &pictures)
{
    // The exact packed size is summed first so that the array is allocated once.
    qsizetype bytes = 0;
    for (const Picture &one : pictures)
        bytes += HeaderBytes + one.pixels.size();
    QByteArray packed;
    packed.reserve(bytes);
    for (const Picture &one : pictures) {
        const quint32 values[HeaderValues] = {one.number,
                                              quint32(one.size.width()),
                                              quint32(one.size.height()),
                                              quint32(one.changed.x()),
                                              quint32(one.changed.y()),
                                              quint32(one.changed.width()),
                                              quint32(one.changed.height()),
                                              quint32(one.pixels.size())};
        for (const quint32 value : values)
            appendLittleEndian(&packed, value);
        packed.append(one.pixels);
    }
    return {QVariant(packed)};
}

bool decodePictures(const ArgumentList &args, std::vector<Picture> *out)
{
    if (args.size() != 1 || args.at(0).userType() != QMetaType::QByteArray)
        return false;
    const QByteArray packed = args.at(0).toByteArray();
    std::vector<Picture> decoded;
    qsizetype at = 0;
    while (at < packed.size()) {
        if (packed.size() - at < HeaderBytes)
            return false;
        quint32 values[HeaderValues];
        for (int i = 0; i < HeaderValues; ++i)
            values[i] = qFromLittleEndian<quint32>(packed.constData() + at + 4 * i);
        at += HeaderBytes;
        // Sides and places beyond the limit, negative ones among them, are refused before any
        // arithmetic on them.
        for (int i = 1; i < HeaderValues - 1; ++i) {
            if (values[i] > quint32(MaximumSide))
                return false;
        }
        const QSize size{static_cast<int>(values[1]), static_cast<int>(values[2])};
        const QRect changed{static_cast<int>(values[3]), static_cast<int>(values[4]), static_cast<int>(values[5]),
                            static_cast<int>(values[6])};
        // An empty size is refused; a non-empty changed rectangle must lie inside the picture,
        // while an empty one means nothing changed and is stored as a null rectangle.
        if (size.isEmpty() || (!changed.isEmpty() && !QRect(QPoint(), size).contains(changed)))
            return false;
        // The pixel byte count may not exceed what remains, so mid() never reads past the array.
        if (values[7] > quint32(packed.size() - at))
            return false;
        Picture picture;
        picture.number = values[0];
        picture.size = size;
        picture.changed = changed.isEmpty() ? QRect() : changed;
        picture.pixels = packed.mid(at, qsizetype(values[7]));
        at += qsizetype(values[7]);
        decoded.push_back(std::move(picture));
    }
    // An empty array carries no picture and is refused.
    if (decoded.empty())
        return false;
    *out = std::move(decoded);
    return true;
}

bool decodePicture(const ArgumentList &args, Picture *out)
{
    std::vector<Picture> decoded;
    if (!decodePictures(args, &decoded) || decoded.size() != 1)
        return false;
    *out = std::move(decoded.front());
    return true;
}

QByteArray encodeRuns(const quint32 *now, const quint32 *before, qsizetype count)
{
    QByteArray out;
    const auto keptFrom = [&](qsizetype i) {
        // With no previous picture nothing counts as kept, so i comes back unchanged.
        if (!before)
            return i;
        // Each memcmp compares sixteen pixels (64 bytes), and the rest are compared one at a time.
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
        // A kept stretch wins when it reaches at least as far as one colour would; for example, at
        // i = 0 with 5 kept and 3 repeated pixels, a kept run of 5 is written.
        if (kept > i && kept >= repeated) {
            appendRun(&out, PixelRun::Kept, kept - i);
            i = kept;
            continue;
        }
        // One colour costs two words, so it is used only from three equal pixels on.
        if (repeated - i >= ShortestRepeat) {
            appendRun(&out, PixelRun::Repeated, repeated - i);
            appendWord(&out, now[i]);
            i = repeated;
            continue;
        }
        // As they are up to where a kept or repeated stretch starts.
        qsizetype end = i + 1;
        // The literal stops before two pixels in a row that match the previous picture, or three
        // equal pixels in a row, where the next turn of the loop can start a kept or repeated run.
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
        // A zero count would never advance and a count past what is left would write beyond
        // pixels, so both are refused.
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
            // Divided rather than multiplied so that a huge length cannot overflow the check.
            if ((end - at) / 4 < length)
                return false;
            std::memcpy(pixels + done, at, size_t(length) * 4);
            at += length * 4;
            break;
        // The fourth kind value, 3, is not a run kind.
        default:
            return false;
        }
        done += length;
    }
    // Runs that cover fewer than count pixels also fail.
    return done == count;
}

} // namespace Pravik::TraceMessages
