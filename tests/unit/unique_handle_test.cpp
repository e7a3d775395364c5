#include "util/unique_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> closed;
void close_handle(int handle) { closed.push_back(handle); }
using Handle = util::UniqueHandle<int, close_handle>;

TEST(UniqueHandle, ClosesWhatItHoldsOnceAndNothingReleasedOrMovedAway) {
    closed.clear();
    {
        Handle held(1);
        Handle released(2);
        EXPECT_EQ(released.release(), 2);
        EXPECT_FALSE(released);

        Handle moved_from(3);
        Handle moved_to = std::move(moved_from);
        EXPECT_FALSE(moved_from);
        EXPECT_EQ(moved_to.get(), 3);

        // Assigning over a holder closes what it held first.
        Handle replaced(4);
        replaced = Handle(5);
        EXPECT_EQ(closed, std::vector<int>{4});

        Handle reset(6);
        reset.reset();
        reset.reset();  // empty: nothing more to close
        EXPECT_EQ(closed, (std::vector<int>{4, 6}));
        Handle empty;
        EXPECT_FALSE(empty);
    }
    // In reverse order of declaration; 2 was released, 3 closed by its new holder.
    EXPECT_EQ(closed, (std::vector<int>{4, 6, 5, 3, 1}));
}

}  // namespace
