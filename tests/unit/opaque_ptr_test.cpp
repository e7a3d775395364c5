#include <gtest/gtest.h>

#include <utility>

#include "util/opaque_ptr.h"

namespace {

// Declared only, as an owner sees it: holders of it are moved and destroyed
// here before the type is complete.
struct Hidden;
using HiddenPtr = util::OpaquePtr<Hidden>;

void drop(HiddenPtr held) { (void)held; }
HiddenPtr pass_on(HiddenPtr held) { return held; }

struct Hidden {
    int& destroyed;
    ~Hidden() { ++destroyed; }
};

TEST(OpaquePtr, DestroysItsObjectOnceWhereverTheTypeIsHidden) {
    int destroyed = 0;
    {
        HiddenPtr held = HiddenPtr::make(destroyed);
        HiddenPtr moved = pass_on(std::move(held));
        EXPECT_FALSE(held);
        ASSERT_TRUE(moved);
        EXPECT_EQ(&moved->destroyed, &destroyed);
        EXPECT_EQ(destroyed, 0);
        drop(std::move(moved));
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 1);  // the moved-from holders owned nothing

    HiddenPtr replaced = HiddenPtr::make(destroyed);
    replaced = HiddenPtr::make(destroyed);
    EXPECT_EQ(destroyed, 2);
    replaced.reset();
    EXPECT_EQ(destroyed, 3);
    replaced.reset();
    HiddenPtr empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(destroyed, 3);
}

}  // namespace
