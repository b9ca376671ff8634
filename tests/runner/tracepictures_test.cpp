// The trace pictures the hooks send, held as what changed until the verdict wants them, then
// rebuilt in order and written; beyond the memory budget held in a temporary file.

#include "runner/tracepictures.h"

#include "support/scopedapplication.h"
#include "support/tracepicturecoder.h"

#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

namespace Pravik {
namespace {

using Testing::filled;
using Testing::tracePicture;

// A memory budget for TracePictures, and whether pictures are expected to go to the temporary file
// under it.
struct Budget
{
    const char *name;
    qint64 bytes;
    bool spills;
};

class TracePicturesRebuild : public ::testing::TestWithParam<Budget>
{
};

// Four pictures: a whole one, a square painted on it, nothing changed, then another size.
// Only the claimed ones become files, each as the application showed it.
TEST_P(TracePicturesRebuild, EachClaimedPictureIsWrittenAsTheApplicationShowedIt)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    const QImage first = filled(QSize(40, 30), Qt::red);
    QImage second = first;
    // second differs from first only in the 6x4 blue rectangle at (10,5), which is exactly the
    // part its trace picture carries.
    QPainter(&second).fillRect(QRect(10, 5, 6, 4), Qt::blue);
    const QImage fourth = filled(QSize(50, 20), Qt::green);

    // A budget of 0 leaves no room in memory, so pictures spill; the default budget holds these
    // four in memory.
    TracePictures pictures(GetParam().bytes);
    // Application 3's trace starts at picture 7, so pictures numbered below 7 are dropped.
    pictures.start(3, 7);
    // A claim may come before its picture: picture 8 is claimed to b.png for the action
    // clickButton.
    pictures.claim(3, 8, dir.filePath(QStringLiteral("b.png")), QStringLiteral("clickButton"));
    pictures.receive(3, tracePicture(6, fourth, fourth.rect())); // from before the start: ignored
    // Picture 7 is never claimed and is not written, yet picture 8 is rebuilt on top of it.
    pictures.receive(3, tracePicture(7, first, first.rect()));
    pictures.receive(3, tracePicture(8, second, QRect(10, 5, 6, 4)));
    // Every claim so far has its picture, so application 3 waits for nothing.
    EXPECT_FALSE(pictures.waitsFor(3));
    pictures.claim(3, 9, dir.filePath(QStringLiteral("c.png")), QStringLiteral("type"));
    pictures.claim(3, 10, dir.filePath(QStringLiteral("d.png")), QStringLiteral("mouseClick"));
    // Claims 9 and 10 have no picture yet, so application 3 is listed as waiting.
    EXPECT_TRUE(pictures.waitsFor(3));
    EXPECT_EQ(pictures.waitingApplications(), std::vector<int>{3});
    // An empty changed rectangle means nothing changed, so picture 9 equals picture 8.
    pictures.receive(3, tracePicture(9, second, QRect()));
    // A picture of another size is sent whole and needs nothing before it.
    pictures.receive(3, tracePicture(10, fourth, fourth.rect()));
    EXPECT_EQ(pictures.spilled() > 0, GetParam().spills);

    // Writing turns the three claims into files and releases what was held; the checks at the end
    // show nothing is left in memory and nothing is waiting.
    const std::vector<TracePictures::Written> written = pictures.writeClaimed();
    ASSERT_EQ(written.size(), 3u);
    for (const TracePictures::Written &one : written)
        EXPECT_TRUE(one.error.isEmpty()) << qPrintable(one.path) << ": " << qPrintable(one.error);
    // The files are compared in RGB32, the format the expected images are compared in.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("b.png"))).convertToFormat(QImage::Format_RGB32), second);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("c.png"))).convertToFormat(QImage::Format_RGB32), second);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("d.png"))).convertToFormat(QImage::Format_RGB32), fourth);
    // Only the three claimed pictures became files; picture 7 left none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(pictures.heldInMemory(), 0);
    EXPECT_TRUE(pictures.waitingApplications().empty());
}

INSTANTIATE_TEST_SUITE_P(Budgets, TracePicturesRebuild,
                         ::testing::Values(Budget{"InMemory", TracePictures::DefaultBudget, false},
                                           Budget{"BeyondTheBudgetInAFile", 0, true}),
                         [](const ::testing::TestParamInfo<Budget> &param) { return std::string(param.param.name); });

// A picture that does not fit spoils the ones built on it until a whole one comes; one that
// never came is said as missing; neither leaves a file.
TEST(TracePictures, AnUnfittingOrMissingPictureIsReportedAndAWholeOneMendsTheChain)
{
    Testing::ScopedApplication application("runner_tests");
    QTemporaryDir dir;
    const QImage base = filled(QSize(20, 10), Qt::white);
    TracePictures pictures;
    // Application 1's trace starts at picture 0, and all five pictures 0 to 4 are claimed before
    // any arrives.
    pictures.start(1, 0);
    for (uint number = 0; number <= 4; ++number)
        pictures.claim(1, number, dir.filePath(QStringLiteral("%1.png").arg(number)), QStringLiteral("action%1").arg(number));
    pictures.receive(1, tracePicture(0, base, base.rect()));
    // A 4x4 change needs 16 pixels; its pixels are replaced below.
    TraceMessages::Picture tooShort = tracePicture(1, base, QRect(0, 0, 4, 4));
    // Runs of fifteen pixels, one short.
    tooShort.pixels = TraceMessages::encodeRuns(std::vector<quint32>(15, 0xff000000u).data(), nullptr, 15);
    pictures.receive(1, tooShort);
    // Picture 2 changes a 2x2 area of the broken picture 1, so it fails too.
    pictures.receive(1, tracePicture(2, base, QRect(1, 1, 2, 2)));
    // A whole picture needs no predecessor and mends the chain.
    pictures.receive(1, tracePicture(3, base, base.rect()));

    // Each result reads "<action> written" or "<action> failed", with "missing" added for a claim
    // whose picture never came, as picture 4 here.
    QStringList outcome;
    for (const TracePictures::Written &one : pictures.writeClaimed())
        outcome << QStringLiteral("%1 %2 %3").arg(one.action, one.error.isEmpty() ? QStringLiteral("written") : QStringLiteral("failed"),
                                                 one.missing ? QStringLiteral("missing") : QString());
    EXPECT_EQ(outcome, QStringList({"action0 written ", "action1 failed ", "action2 failed ", "action3 written ",
                                    "action4 failed missing"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"0.png", "3.png"}));
}

// What a peer sends is checked before anything is allocated for it.
TEST(TracePictures, AMalformedMessageIsRefused)
{
    const QImage red = filled(QSize(4, 4), Qt::red);
    // Two pictures: a whole 4x4 red one, and a blue change at (1,1) of size 2x2.
    const std::vector<TraceMessages::Picture> sent = {Testing::tracePicture(1, red, QRect(0, 0, 4, 4)),
                                                      Testing::tracePicture(2, filled(QSize(4, 4), Qt::blue), QRect(1, 1, 2, 2), red)};
    // Both pictures travel in the first value of the list, as one byte array.
    const QByteArray good = TraceMessages::pictures(sent).at(0).toByteArray();
    std::vector<TraceMessages::Picture> decoded;
    ASSERT_TRUE(TraceMessages::decodePictures({QVariant(good)}, &decoded));
    ASSERT_EQ(decoded.size(), 2u);
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(decoded[i].number, sent[i].number);
        EXPECT_EQ(decoded[i].size, sent[i].size);
        EXPECT_EQ(decoded[i].changed, sent[i].changed);
        EXPECT_EQ(decoded[i].pixels, sent[i].pixels);
    }
    // The first picture's header: number, width, height, x, y, width, height, pixel bytes.
    const auto withValue = [&good](int index, quint32 value) {
        QByteArray bad = good;
        const quint32 little = qToLittleEndian(value);
        bad.replace(4 * index, 4, reinterpret_cast<const char *>(&little), 4);
        return bad;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Each value contradicts the picture. A changed width of 9 at x 0 exceeds the picture width of
    // 4. An x of 0xffffffff is the "negative origin". A pixel byte count equal to the whole
    // message cannot fit after the header. Twenty bytes hold only five of the eight header fields.
    const Case cases[] = {
        {"HugeWidth", withValue(1, 100000)},
        {"NoHeight", withValue(2, 0)},
        {"ChangedBeyondThePicture", withValue(5, 9)},
        {"NegativeOrigin", withValue(3, 0xffffffffu)},
        {"PixelsBeyondTheEnd", withValue(7, quint32(good.size()))},
        {"CutShort", good.left(good.size() - 1)},
        {"HeaderCutShort", good.left(20)},
        {"Empty", QByteArray()},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(TraceMessages::decodePictures({QVariant(c.bytes)}, &decoded)) << c.name;
    // The value must be a byte array, and exactly one value must be given.
    EXPECT_FALSE(TraceMessages::decodePictures({QVariant(QString::fromLatin1(good))}, &decoded)) << "not bytes";
    EXPECT_FALSE(TraceMessages::decodePictures({QVariant(good), QVariant(good)}, &decoded)) << "two values";
    TraceMessages::Picture one;
    // decodePicture takes exactly one picture, and good holds two.
    EXPECT_FALSE(TraceMessages::decodePicture({QVariant(good)}, &one)) << "two pictures for one";
}

} // namespace
} // namespace Pravik
