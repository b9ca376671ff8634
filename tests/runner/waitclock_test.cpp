// The pause between the attempts of an object wait, at the edges of its steps.

#include "runner/waitclock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Pravik {
namespace {

TEST(WaitClock, PollIntervalBoundaries)
{
    const std::vector<std::pair<qint64, int>> cases{{0, 100},    {1000, 100},  {1001, 333}, {2000, 333},
                                                    {2001, 666}, {3000, 666},  {3001, 1000}, {600000, 1000}};
    for (const auto &entry : cases)
        EXPECT_EQ(objectWaitPollInterval(entry.first), entry.second) << entry.first;
}

} // namespace
} // namespace Pravik
