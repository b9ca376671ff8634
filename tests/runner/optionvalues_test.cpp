/*
 * Checks the readers of command-line option values. Each reader takes the text and a pointer to
 * the target, and returns an empty string on success and an error message otherwise. The exit code
 * and snooze factor readers are shown to leave their target unchanged when they fail.
 */
#include "runner/optionvalues.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace Pravik {
namespace {

const QString exitCodeRange =
    QStringLiteral("Invalid exitCodeOnFail. Expected value greater or equal 0 and less than 256.");

TEST(OptionValues, ExitCodeOnFailIsAnIntegerFrom0To255)
{
    int code = -1;
    EXPECT_EQ(readExitCodeOnFail("255", &code), "");
    EXPECT_EQ(code, 255);
    EXPECT_EQ(readExitCodeOnFail("0", &code), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readExitCodeOnFail("256", &code), exitCodeRange);
    EXPECT_EQ(readExitCodeOnFail("-1", &code), exitCodeRange);
    EXPECT_EQ(readExitCodeOnFail("3x", &code), "Invalid exitCodeOnFail. Expected integer value.");
    // An empty value counts as not an integer rather than as out of range.
    EXPECT_EQ(readExitCodeOnFail("", &code), "Invalid exitCodeOnFail. Expected integer value.");
    // The failed reads kept the last good value, 0.
    EXPECT_EQ(code, 0);
}

TEST(OptionValues, SnoozeFactorIsANonNegativeNumber)
{
    const QString invalid = QStringLiteral("Invalid snoozeFactor. Expected decimal number higher than or equal to 0.0.");
    double factor = 1.0;
    EXPECT_EQ(readSnoozeFactor("0", &factor), "");
    EXPECT_EQ(factor, 0.0);
    EXPECT_EQ(readSnoozeFactor("2.5", &factor), "");
    EXPECT_EQ(factor, 2.5);
    EXPECT_EQ(readSnoozeFactor("-0.1", &factor), invalid);
    EXPECT_EQ(readSnoozeFactor("fast", &factor), invalid);
    // A nan spelling is refused like any other value that is not a number of at least 0.
    EXPECT_EQ(readSnoozeFactor("nan", &factor), invalid);
    EXPECT_EQ(factor, 2.5);
}

TEST(OptionValues, TimeoutIsPositiveAndRetryNonNegative)
{
    unsigned value = 7;
    // A timeout must be positive, so zero is refused, while a retry count of zero is allowed.
    EXPECT_EQ(readTimeout("0", &value), "Invalid timeout value. Expected positive integer number.");
    EXPECT_EQ(readTimeout("-3", &value), "Invalid timeout value. Expected positive integer number.");
    EXPECT_EQ(readTimeout("30", &value), "");
    EXPECT_EQ(value, 30u);
    EXPECT_EQ(readRetryCount("0", &value), "");
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(readRetryCount("-1", &value), "Invalid retry value. Expected non negative integer number.");
    EXPECT_EQ(readRetryCount("1.5", &value), "Invalid retry value. Expected non negative integer number.");
}

TEST(OptionValues, RandomSeedZeroComesFromTheClock)
{
    quint32 seed = 0;
    EXPECT_EQ(readRandomSeed("7", &seed), "");
    EXPECT_EQ(seed, 7u);
    // A seed of 0 is replaced by the clock's milliseconds cut to 32 bits, so the seed must lie
    // between the two clock reads taken around the call.
    const quint32 before = static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(readRandomSeed("0", &seed), "");
    const quint32 after = static_cast<quint32>(QDateTime::currentMSecsSinceEpoch());
    // Unsigned distance, so a wrap of the 32-bit clock between the reads does not matter.
    EXPECT_LE(seed - before, after - before);
    EXPECT_EQ(readRandomSeed("x", &seed), "Invalid random value. Expected non negative integer number.");
}

} // namespace
} // namespace Pravik
