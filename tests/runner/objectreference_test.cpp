/*
 * Checks ObjectReference::parse, which takes an AUT reply of the form objectId,classId. It fills
 * the reference only when the reply is a QString of exactly two decimal numbers that fit a qint32,
 * and toString must give the reply text back.
 */
#include "runner/objectreference.h"

#include <gtest/gtest.h>

#include <string>

using namespace Pravik;

namespace {

struct ReferenceCase
{
    const char *label;
    QVariant reply;
    bool valid;
    qint32 objectId;
    qint32 classId;
};

class ObjectReferenceTest : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(ObjectReferenceTest, Parses)
{
    const ReferenceCase &c = GetParam();
    // -5 is a marker value, so a rejected reply can be seen to leave the reference untouched.
    ObjectReference reference{-5, -5};
    EXPECT_EQ(ObjectReference::parse(c.reply, &reference), c.valid);
    if (c.valid) {
        EXPECT_EQ(reference.objectId, c.objectId);
        EXPECT_EQ(reference.classId, c.classId);
        EXPECT_EQ(reference.toString(), c.reply.toString());
    } else {
        // A rejected reply leaves the reference alone.
        EXPECT_EQ(reference.objectId, -5);
    }
}

// Leading blanks, hex, a third part, an empty part and a value beyond any qint32 are all refused.
// Numbers and byte arrays are refused even when they carry the same text, so only a string reply
// is read.
INSTANTIATE_TEST_SUITE_P(
    Replies, ObjectReferenceTest,
    ::testing::Values(ReferenceCase{"ObjectAndClass", QStringLiteral("12,7"), true, 12, 7},
                      ReferenceCase{"NegativeObjectId", QStringLiteral("-3,7"), true, -3, 7},
                      ReferenceCase{"NothingBeforeTheComma", QStringLiteral(",7"), false, 0, 0},
                      ReferenceCase{"NoComma", QStringLiteral("12"), false, 0, 0},
                      ReferenceCase{"NoClassId", QStringLiteral("12,"), false, 0, 0},
                      ReferenceCase{"TwoCommas", QStringLiteral("12,7,3"), false, 0, 0},
                      ReferenceCase{"NotDecimal", QStringLiteral("0x1,7"), false, 0, 0},
                      ReferenceCase{"Blanks", QStringLiteral(" 12,7"), false, 0, 0},
                      ReferenceCase{"BeyondInt", QStringLiteral("4294967296,7"), false, 0, 0},
                      ReferenceCase{"Number", QVariant(12), false, 0, 0},
                      ReferenceCase{"Bytes", QVariant(QByteArray("12,7")), false, 0, 0},
                      ReferenceCase{"Invalid", QVariant(), false, 0, 0}),
    [](const ::testing::TestParamInfo<ReferenceCase> &param) { return std::string(param.param.label); });

} // namespace
