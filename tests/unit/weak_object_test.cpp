/*
 * Checks that a weak reference hands out an owning pointer while the object lives and an empty one
 * afterwards, without keeping it alive.
 */
#include "util/weak_object.h"

#include <gtest/gtest.h>

namespace {

TEST(WeakObject, ReadsTheObjectWhileItLivesAndNothingAfter) {
    auto object = util::GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    bool finalized = false;
    g_object_weak_ref(object.get(), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &finalized);
    util::WeakObject<GObject> weak(object.get());
    {
        auto held = weak.get();
        EXPECT_EQ(held.get(), object.get());
        // `held` is now the last owner, so the flag must wait for the block's end.
        object.reset();
        EXPECT_FALSE(finalized) << "what get() gave keeps it";
    }
    EXPECT_TRUE(finalized) << "the weak reference kept it";
    EXPECT_FALSE(weak.get());
    EXPECT_FALSE(util::WeakObject<GObject>().get());
}

}  // namespace
