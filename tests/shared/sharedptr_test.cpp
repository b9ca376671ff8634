/*
 * Tests the reference-counted pointer, the result type that carries a value together with an error
 * text and an error kind, and the listener helpers that wrap values and errors into results.
 * Tracked counts its live instances through an int owned by each test, so a test can check that
 * the object is deleted exactly when the last SharedPtr lets go. The FunctionCallResult tests
 * check that a failure keeps its text, code and fallback value, and that code and text pass on to
 * a result of another type.
 */
#include "shared/functioncallresult.h"
#include "shared/responselistener.h"
#include "shared/sharedptr.h"

#include <gtest/gtest.h>

namespace Pravik {
namespace {

// The count that refCount() reports is kept in the object through Shared, not in the pointer,
// which is why a SharedPtr made from a raw pointer joins the existing count.
class Tracked : public Shared
{
public:
    explicit Tracked(int *alive)
        : m_alive(alive)
    {
        // The constructor adds one and the destructor takes one away, so *alive is the number of
        // live instances; the int must outlive every instance.
        ++*m_alive;
    }
    ~Tracked() override { --*m_alive; }

private:
    int *m_alive;
};

// Derived only gives dynamicCast a subclass to find behind a SharedPtr<Tracked>.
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
            // There are three holders: first, copy and fromRaw. When the inner scope ends, two are
            // released and the object stays alive with a count of 1.
            EXPECT_EQ(first->refCount(), 3);
        }
        EXPECT_EQ(alive, 1);
        // Moving hands over the reference without adding one, so first becomes empty and the count
        // stays at 1, not 2.
        SharedPtr<Tracked> moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(moved->refCount(), 1);
        EXPECT_TRUE(moved.dynamicCast<Derived>());
        moved = moved; // self-assignment keeps the object
        EXPECT_EQ(alive, 1);
    }
    // Leaving the scope releases moved, the last reference, so the instance count drops to 0.
    EXPECT_EQ(alive, 0);
}

TEST(FunctionCallResult, FailsExactlyWhenItCarriesAnErrorText)
{
    const FunctionCallResult<int> ok(5);
    EXPECT_TRUE(ok.succeeded());
    EXPECT_EQ(ok.value(), 5);

    // The value given with the failure, -1 here, is still what value() returns on a failed result.
    const auto failed = FunctionCallResult<int>::failure(QStringLiteral("no server"), -1);
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.errorText(), "no server");
    EXPECT_EQ(failed.value(), -1);

    EXPECT_TRUE(FunctionCallResult<void>().succeeded());
    EXPECT_TRUE(FunctionCallResult<void>::failure(QStringLiteral("x")).failed());
}

TEST(FunctionCallResult, CarriesTheKindOfFailureOnWithItsText)
{
    EXPECT_EQ(FunctionCallResult<int>(1).errorCode(), ErrorCode::None);
    // A failure given by its text alone is of no particular kind.
    EXPECT_EQ(FunctionCallResult<void>::failure(QStringLiteral("x")).errorCode(), ErrorCode::Failed);

    const auto lost = FunctionCallResult<void>::failure(ErrorCode::ConnectionLost, QStringLiteral("gone"));
    // This builds a QString result that takes its code and text from lost and uses "neutral" only
    // as its value.
    const auto carried = FunctionCallResult<QString>::failure(lost, QStringLiteral("neutral"));
    EXPECT_TRUE(carried.failed());
    EXPECT_EQ(carried.errorCode(), ErrorCode::ConnectionLost);
    EXPECT_EQ(carried.errorText(), "gone");
    EXPECT_EQ(carried.value(), "neutral");
    EXPECT_EQ(FunctionCallResult<void>::failure(carried).errorCode(), ErrorCode::ConnectionLost);
}

TEST(ResponseListener, ConveniencesBuildTheResult)
{
    // Keeper stores every result passed to response(), so the checks below show what success() and
    // error() build.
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
