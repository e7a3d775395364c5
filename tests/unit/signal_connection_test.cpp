#include "util/signal_connection.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

#include "util/glib_holders.h"

namespace {

void count(GSimpleAction*, GVariant*, int* calls) { ++*calls; }

struct Action {
    util::GObjectPtr<GSimpleAction> action{util::GObjectPtr<GSimpleAction>::adopt(g_simple_action_new("a", nullptr))};
    int calls = 0;
    util::SignalConnection connect() {
        return {action.get(), g_signal_connect(action.get(), "activate", G_CALLBACK(count), &calls)};
    }
    void activate() { g_action_activate(G_ACTION(action.get()), nullptr); }
};

// The handler runs while its holder lives, in whichever holder it was moved
// to, and never after the holder went or was reset.
TEST(SignalConnection, TheHandlerRunsExactlyWhileItsHolderLives) {
    Action a;
    {
        util::SignalConnection held = a.connect();
        EXPECT_TRUE(held);
        a.activate();
        std::vector<util::SignalConnection> moved;
        moved.push_back(std::move(held));
        EXPECT_FALSE(held);
        a.activate();
        EXPECT_EQ(a.calls, 2);
        moved.clear();
    }
    a.activate();
    EXPECT_EQ(a.calls, 2);

    util::SignalConnection reset = a.connect();
    reset.reset();
    reset.reset();  // twice is no harm
    a.activate();
    EXPECT_EQ(a.calls, 2);

    util::SignalConnection replaced = a.connect();
    replaced = util::SignalConnection{};
    a.activate();
    EXPECT_EQ(a.calls, 2);
}

// A holder that outlives its object disconnects nothing: no GLib critical
// (the unit tests' fixture makes one fail the test).
TEST(SignalConnection, AHolderThatOutlivesItsObjectTouchesNothing) {
    util::SignalConnection outliving;
    {
        Action a;
        outliving = a.connect();
    }
    EXPECT_TRUE(outliving);
    outliving.reset();
    EXPECT_FALSE(outliving);
}

}  // namespace
