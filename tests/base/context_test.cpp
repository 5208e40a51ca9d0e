/*
 * Checks that a cancel travels down a tree of contexts, neither up nor sideways, and that a
 * child's deadline is never later than its parent's.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/context.hpp"

namespace nimbrel {
namespace {

TEST(Context, ChildIsCancelledWithItsParentButNotTheOtherWay) {
    auto [root, cancelRoot] = Context::Root();
    auto [batch, cancelBatch] = Context::WithCancel(root);
    auto [other, cancelOther] = Context::WithCancel(root);

    cancelBatch();
    EXPECT_TRUE(batch.Cancelled());
    EXPECT_FALSE(root.Cancelled());
    EXPECT_FALSE(other.Cancelled());

    cancelRoot();
    EXPECT_TRUE(other.Cancelled());
    auto [late, cancelLate] = Context::WithCancel(root);
    EXPECT_TRUE(late.Cancelled()) << "a child of a cancelled context starts cancelled";
}

TEST(Context, TimeoutExpiresAndIsInheritedButNeverExtended) {
    auto root = Context::Background();
    auto [shortCtx, cancelShort] = Context::WithTimeout(root, std::chrono::milliseconds(30));
    // Asks for an hour under a parent with 30 ms, so the child must take over the parent's
    // deadline, to the tick.
    auto [longer, cancelLonger] = Context::WithTimeout(shortCtx, std::chrono::hours(1));
    ASSERT_TRUE(longer.Deadline().has_value());
    EXPECT_EQ(*longer.Deadline(), *shortCtx.Deadline());
    EXPECT_FALSE(shortCtx.Cancelled());
    // Twice the 30 ms, so both deadlines have passed on waking.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(shortCtx.Cancelled());
    EXPECT_TRUE(longer.Cancelled());
    EXPECT_FALSE(root.Cancelled());
}

TEST(Context, CancelFunctionOutlivingItsContextIsHarmless) {
    std::function<void()> cancel;
    {
        auto [ctx, c] = Context::WithCancel(Context::Background());
        // The copy outlives the context it belongs to; it is called twice below, since a repeated
        // cancel must do no harm either.
        cancel = c;
    }
    cancel();
    cancel();
}

}  // namespace
}  // namespace nimbrel
