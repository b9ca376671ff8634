// A trace picture's pixels as runs: what the hook codes against the picture before, the
// runner lays over its copy of that picture, and anything else a peer sends is refused.

#include "ipc/tracemessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pravik::TraceMessages {
namespace {

using Pixels = std::vector<quint32>;

// Opaque pixels whose colour steps up once every period pixels: stripes(6, 2) gives pairs
// 0xff000000, 0xff010203, 0xff020406. With period 1, each pixel differs from the one before it.
Pixels stripes(size_t count, size_t period)
{
    Pixels pixels(count);
    for (size_t i = 0; i < count; ++i)
        pixels[i] = 0xff000000u | quint32(i / period * 0x010203u);
    return pixels;
}

TEST(TracePixelRuns, RunsRebuildThePixelsOverThoseBefore)
{
    const Pixels background(4000, 0xffeeeeeeu);
    const auto with = [&](size_t from, const Pixels &part) {
        Pixels pixels = background;
        std::copy(part.begin(), part.end(), pixels.begin() + long(from));
        return pixels;
    };
    struct Case
    {
        const char *name;
        Pixels now;
        bool withBefore;
        int largestBytes; // -1: no bound beyond the rows' size
    };
    // largestBytes bounds the encoded size where the picture should compress well; the -1 cases
    // only have to round-trip.
    const Case cases[] = {
        {"Unchanged", background, true, 4},
        {"OneColourNoBefore", background, false, 8},
        {"AFewPixelsChanged", with(1999, {0xff000000u, 0xff0000ffu}), true, 4 + 4 + 12 + 4},
        {"AnOutline", with(0, Pixels(10, 0xff101010u)), true, 3 * 4},
        {"EveryPixelDiffers", stripes(4000, 1), true, -1},
        {"EveryPixelDiffersNoBefore", stripes(4000, 1), false, -1},
        {"ShortStretches", stripes(4000, 2), true, -1},
        {"LongStretches", stripes(4000, 50), false, 80 * 8},
        {"ChangesAtBothEnds", with(3998, {1u, 2u}), true, 4 + 12},
        {"OnePixel", Pixels{0xff123456u}, false, 8},
    };
    for (const Case &c : cases) {
        // Every 4000-pixel case uses the shared grey background as its before picture, and
        // OnePixel gets a one-pixel grey picture.
        const Pixels before = c.now.size() == background.size() ? background : Pixels(c.now.size(), 0xffeeeeeeu);
        const QByteArray runs = encodeRuns(c.now.data(), c.withBefore ? before.data() : nullptr, qsizetype(c.now.size()));
        if (c.largestBytes >= 0) {
            EXPECT_LE(runs.size(), c.largestBytes) << c.name;
        }
        // Decoding always starts from a copy of before, as the runner would hold it, even when the
        // encoder was given no before.
        Pixels rebuilt = before;
        ASSERT_TRUE(decodeRuns(runs, rebuilt.data(), qsizetype(rebuilt.size()))) << c.name;
        EXPECT_EQ(rebuilt, c.now) << c.name;
    }
}

TEST(TracePixelRuns, MalformedRunsAreRefused)
{
    // One run header: the kind in the top two bits and the count in the low thirty, copied in host
    // byte order.
    const auto word = [](PixelRun kind, quint32 count) {
        const quint32 value = quint32(kind) << 30 | count;
        return QByteArray(reinterpret_cast<const char *>(&value), 4);
    };
    const QByteArray pixel(4, '\x7f');
    struct Case
    {
        const char *name;
        QByteArray runs;
    };
    // Against a 10-pixel target, the counts must add up to exactly 10 (9, 11 and 6+6 fail), and a
    // zero-length run fails even though the total fits. Repeated needs its colour, Literal needs
    // all its pixels, input must be whole words, and a count of 2^30-1 followed by one pixel
    // fails.
    const Case cases[] = {
        {"Empty", QByteArray()},
        {"TooFew", word(PixelRun::Kept, 9)},
        {"TooMany", word(PixelRun::Kept, 11)},
        {"OverTwoRuns", word(PixelRun::Kept, 6) + word(PixelRun::Kept, 6)},
        {"NoPixels", word(PixelRun::Kept, 0) + word(PixelRun::Kept, 10)},
        {"UnknownKind", word(PixelRun(3), 10)},
        {"ColourMissing", word(PixelRun::Repeated, 10)},
        {"LiteralCutShort", word(PixelRun::Literal, 10) + pixel.repeated(9)},
        {"HalfAWord", word(PixelRun::Kept, 10) + QByteArray(2, '\0')},
        {"HugeCount", word(PixelRun::Literal, (1u << 30) - 1) + pixel},
    };
    for (const Case &c : cases) {
        Pixels pixels(10, 0u);
        EXPECT_FALSE(decodeRuns(c.runs, pixels.data(), qsizetype(pixels.size()))) << c.name;
    }
    // A valid mix: four kept zeros, then 0x7f7f7f7f three times as a repeated run and three more
    // as a literal run, 4+3+3 = 10.
    Pixels pixels(10, 0u);
    EXPECT_TRUE(decodeRuns(word(PixelRun::Kept, 4) + word(PixelRun::Repeated, 3) + pixel + word(PixelRun::Literal, 3) + pixel.repeated(3),
                           pixels.data(), 10));
    EXPECT_EQ(pixels, Pixels({0u, 0u, 0u, 0u, 0x7f7f7f7fu, 0x7f7f7f7fu, 0x7f7f7f7fu, 0x7f7f7f7fu, 0x7f7f7f7fu, 0x7f7f7f7fu}));
}

} // namespace
} // namespace Pravik::TraceMessages
