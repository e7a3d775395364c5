#include "shell/session/gnome_manager_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main_loop_fixture.h"
#include "private_bus.h"
#include "util/glib_holders.h"
#include "util/owned_cancellable.h"

namespace {

using Found = std::optional<std::optional<std::string>>;  // outer: whether it ran

// A bus of the test's own (a private dbus-daemon) and a context to run its
// replies on.
class GnomeManagerLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = daemon_.connect();
        owner_ = daemon_.connect();
        ASSERT_TRUE(bus_ && owner_);
    }
    void TearDown() override {
        bus_.reset();
        owner_.reset();
        daemon_.stop();
        loop_.run_ready();
    }

    void own(const char* name) {
        ASSERT_TRUE(testing_support::request_name(owner_.get(), name)) << name;
    }
    // Runs the context until `found` has been called (or a generous deadline).
    void wait_for(const Found& found) {
        ASSERT_TRUE(loop_.run_until([&] { return found.has_value(); }, std::chrono::seconds(20)))
            << "no answer from the test bus";
    }
    static shell::GnomeManagerFound record(Found& found) {
        return [&found](std::optional<std::string> owner) { found = std::move(owner); };
    }

    // First, so that it is the thread default for the connections and goes last.
    testing_support::MainLoop loop_;
    testing_support::PrivateBus daemon_;
    util::GObjectPtr<GDBusConnection> bus_;
    util::GObjectPtr<GDBusConnection> owner_;
};

TEST_F(GnomeManagerLookupTest, FindsTheOwnerOfTheManagersNameAndOnlyThat) {
    struct Case {
        const char* owned;  // by the second connection, if any
        bool found;
    } cases[] = {
        {nullptr, false},
        {"org.gnome.SessionManager.Other", false},
        {"org.gnome.SessionManager", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owned ? c.owned : "(nothing owned)");
        if (c.owned) own(c.owned);
        Found found;
        shell::look_up_gnome_session_manager(bus_.get(), nullptr, record(found));
        wait_for(found);
        if (c.found)
            EXPECT_EQ(*found, std::string(g_dbus_connection_get_unique_name(owner_.get())));
        else
            EXPECT_EQ(*found, std::nullopt);
    }
}

TEST_F(GnomeManagerLookupTest, WithoutABusThereIsNoManagerAtOnce) {
    Found found;
    shell::look_up_gnome_session_manager(nullptr, nullptr, record(found));
    EXPECT_EQ(found, Found(std::in_place, std::nullopt));
}

TEST_F(GnomeManagerLookupTest, ACancelledLookUpNeverAnswers) {
    own("org.gnome.SessionManager");
    bool cancelled_answered = false;
    {
        util::OwnedCancellable calls;
        shell::look_up_gnome_session_manager(bus_.get(), calls.get(),
                                             [&](std::optional<std::string>) {
                                                 cancelled_answered = true;
                                             });
    }  // its owner goes: cancelled
    // A second look-up on the same connection is answered after the first.
    Found later;
    shell::look_up_gnome_session_manager(bus_.get(), nullptr, record(later));
    wait_for(later);
    loop_.run_ready();
    EXPECT_TRUE(*later);
    EXPECT_FALSE(cancelled_answered);
}

}  // namespace
