#include "shared/functioncallresult.h"
#include "shared/responselistener.h"
#include "shared/sharedptr.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

class Tracked : public Shared
{
public:
    explicit Tracked(int *alive)
        : m_alive(alive)
    {
        ++*m_alive;
    }
    ~Tracked() override { --*m_alive; }

private:
    int *m_alive;
};

class Derived : public Tracked
{
public:
    using Tracked::Tracked;
};

TEST(SharedPtr, DeletesWithTheLastReferenceOnly)
{
    int alive = 0;
    {
        SharedPtr<Tracked> first(new Derived(&alive));
        EXPECT_EQ(first->refCount(), 1);
        {
            SharedPtr<Tracked> copy = first;
            // A raw pointer taken back into a SharedPtr shares the same count.
            SharedPtr<Tracked> fromRaw(first.get());
            EXPECT_EQ(first->refCount(), 3);
        }
        EXPECT_EQ(alive, 1);
        SharedPtr<Tracked> moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(moved->refCount(), 1);
        EXPECT_TRUE(moved.dynamicCast<Derived>());
        moved = moved; // self-assignment keeps the object
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(FunctionCallResult, FailsExactlyWhenItCarriesAnErrorText)
{
    const FunctionCallResult<int> ok(5);
    EXPECT_TRUE(ok.succeeded());
    EXPECT_EQ(ok.value(), 5);

    const auto failed = FunctionCallResult<int>::failure(QStringLiteral("no server"), -1);
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.errorText(), "no server");
    EXPECT_EQ(failed.value(), -1);

    EXPECT_TRUE(FunctionCallResult<void>().succeeded());
    EXPECT_TRUE(FunctionCallResult<void>::failure(QStringLiteral("x")).failed());
}

TEST(ResponseListener, ConveniencesBuildTheResult)
{
    struct Keeper : ResponseListener<QString>
    {
        void response(FunctionCallResult<QString> result) override { results.push_back(result); }
        std::vector<FunctionCallResult<QString>> results;
    } keeper;
    keeper.success(QStringLiteral("value"));
    keeper.error(QStringLiteral("timeout"));
    ASSERT_EQ(keeper.results.size(), 2u);
    EXPECT_EQ(keeper.results[0].value(), "value");
    EXPECT_EQ(keeper.results[1].errorText(), "timeout");
}

} // namespace
} // namespace Pravik
