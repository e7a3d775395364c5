/*
 * Moves, overwrites and drops owners of GLib-allocated structs, and logs in a global list the id
 * of each struct as it is released. The list outlives a test, so it is cleared first.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <utility>
#include <vector>

#include "util/c_owned.h"

namespace {

struct Thing {
    int id;
};
std::vector<int> released;
void release_thing(Thing* thing) {
    released.push_back(thing->id);
    g_free(thing);
}
using ThingPtr = util::COwned<Thing, release_thing>;

ThingPtr make(int id) {
    auto* thing = g_new(Thing, 1);
    thing->id = id;
    return ThingPtr(thing);
}

TEST(COwned, ReleasesThroughItsFunctionOnceAndNeverNull) {
    released.clear();
    {
        ThingPtr first = make(1);
        ThingPtr second = std::move(first);
        ThingPtr empty;
        second = make(2);  // the first goes as it is replaced
        EXPECT_EQ(released, std::vector<int>{1});
    }
    // Here first and empty hold null, which release_thing could not dereference; only id 2 is
    // added as the scope ends.
    EXPECT_EQ(released, (std::vector<int>{1, 2}));
}

}  // namespace
