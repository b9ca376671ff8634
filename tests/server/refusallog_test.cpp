// The refusal lines of a period, and the summary of those left out.

#include "server/refusallog.h"

#include "support/waituntil.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

RefusalLog::Options collectingInto(QStringList *lines, int periodMs)
{
    RefusalLog::Options options;
    options.linesPerPeriod = 3;
    options.periodMs = periodMs;
    options.write = [lines](const QString &line) { lines->append(line); };
    return options;
}

TEST(RefusalLog, WritesAFewLinesAPeriodAndSaysHowManyMoreThereWere)
{
    QStringList lines;
    {
        RefusalLog log(collectingInto(&lines, 600000));
        for (int i = 0; i < 10; ++i)
            log.log(QStringLiteral("refused %1").arg(i));
        EXPECT_EQ(lines, (QStringList{"refused 0", "refused 1", "refused 2"}));
        log.endPeriod();
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines.at(3), QStringLiteral("7 more connections were refused or closed before they authenticated "
                                              "(at most 3 such lines are logged every 600 s)"));
        // A new period, with nothing to sum up at its end.
        log.log(QStringLiteral("refused again"));
        log.endPeriod();
        EXPECT_EQ(lines.size(), 5);
        EXPECT_EQ(lines.at(4), QStringLiteral("refused again"));
        for (int i = 0; i < 4; ++i)
            log.log(QStringLiteral("late %1").arg(i));
    }
    // Ending the log ends its period: the last one left out is counted too.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines.at(8).startsWith(QLatin1String("1 more connections"))) << qPrintable(lines.at(8));
}

TEST(RefusalLog, APeriodEndsByItself)
{
    QStringList lines;
    RefusalLog log(collectingInto(&lines, 1));
    for (int i = 0; i < 5; ++i)
        log.log(QStringLiteral("refused %1").arg(i));
    EXPECT_TRUE(Testing::waitUntil([&] { return lines.size() == 4; }));
    EXPECT_TRUE(lines.at(3).startsWith(QLatin1String("2 more connections"))) << qPrintable(lines.at(3));
}

} // namespace
} // namespace Pravik
