/*
 * Checks, by counting destructor runs, that data attached to a GObject is deleted once, whether
 * its key is set again, its key is cleared or the object goes.
 */
#include "util/glib_holders.h"

#include <gtest/gtest.h>

namespace {

struct Counted {
    explicit Counted(int* deleted) : deleted(deleted) {}
    ~Counted() { ++*deleted; }
    // Points at the test's counter, which must outlive the attached data.
    int* deleted;
};

TEST(AttachData, TheObjectOwnsWhatIsAttachedUntilItGoesOrTheKeyIsSetAgain) {
    int deleted = 0;
    auto object = util::GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    Counted* first = util::attach_data(object.get(), "key", std::make_unique<Counted>(&deleted));
    EXPECT_EQ(g_object_get_data(object.get(), "key"), first);
    EXPECT_EQ(deleted, 0);

    Counted* second = util::attach_data(object.get(), "key", std::make_unique<Counted>(&deleted));
    EXPECT_EQ(deleted, 1);  // the first went with its key
    EXPECT_EQ(g_object_get_data(object.get(), "key"), second);

    g_object_set_data(object.get(), "key", nullptr);
    EXPECT_EQ(deleted, 2);

    util::attach_data(object.get(), "other", std::make_unique<Counted>(&deleted));
    // Drops the only reference, so the object is finalised with data still attached.
    object.reset();
    EXPECT_EQ(deleted, 3);  // with the object
}

}  // namespace
