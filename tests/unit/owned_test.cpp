#include "util/owned.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int*> released;
void release(int* value) { released.push_back(value); }

TEST(Owned, GivesWhatItHoldsBackOnceThroughTheApisFunction) {
    released.clear();
    int first = 0, second = 0;
    {
        util::Owned<int, release> held(&first);
        util::Owned<int, release> moved(std::move(held));
        util::Owned<int, release> empty;
        EXPECT_TRUE(released.empty());
        moved.reset(&second);  // the first goes back as the second comes
        EXPECT_EQ(released, std::vector<int*>{&first});
    }
    EXPECT_EQ(released, (std::vector<int*>{&first, &second}));  // the empty one released nothing
}

}  // namespace
