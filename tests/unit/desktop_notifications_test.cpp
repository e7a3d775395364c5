/*
 * Drives DesktopNotifications over a private D-Bus daemon against a fake notification server that
 * each test sets up. A show() or replace() travels as a Notify call to the fake, which records it
 * and answers with an id, holds it or refuses it; signals emitted by the fake travel back and run
 * the message's handlers. Client and server have separate connections, and both are served by the
 * fixture's main loop, so nothing arrives until that loop runs. Tests therefore call
 * wait_for_notifies() for a call they expect, and settle() before checking that nothing more has
 * happened.
 */
#include "shell/notifications/desktop_notifications.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "main_loop_fixture.h"
#include "private_bus.h"
#include "util/glib_holders.h"
#include "util/owned.h"
#include "util/session_bus.h"

namespace {

using shell::DesktopNotifications;
using Message = DesktopNotifications::Message;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// An interface of its own, so that a probe is counted by Probes and is not taken for a
// notification signal.
constexpr const char* kProbe = "test.Probe";

// GDBus checks incoming calls against this description and refuses unknown methods and wrong
// argument types itself. That is why on_call reads its parameters unchecked and can take whatever
// is neither GetCapabilities nor Notify for CloseNotification.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A call answered by the bus itself.
void ping(GDBusConnection* bus) {
    // GetId is called only for the round trip; its result and any error are dropped. The call
    // blocks without running the main loop, so messages that arrive meanwhile stay queued there.
    util::GVariantPtr(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

// A notification server of the test's own on the private bus: it records
// what it is sent and answers as the test tells it.
class FakeServer {
public:
    // One recorded call, copied out of the message so that tests can read it long after the call
    // was answered.
    struct Notify {
        std::string app;
        // 0 when the call asks for a new notification and replaces none.
        guint32 replaces = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;  // id, label, id, label ...
        std::string desktop_entry;
        gint32 timeout = 0;
        guint32 answered = 0;  // the id it was given; 0 while held or failed
    };

    // These settings are read when a call is served, which takes a turn of the main loop. A test
    // may therefore change them right after server() returns, or between two steps, and the next
    // call served follows the new value.
    std::vector<std::string> capabilities;
    bool fail_capabilities = false;
    bool fail_notify = false;
    bool hold_notify = false;     // Notify waits for release()
    bool new_id_on_replace = false;  // a replacement gets an id of its own

    std::vector<Notify> notifies;
    std::vector<guint32> closes;
    int capability_calls = 0;

    // Registers the object before asking for the name, so that whoever sees the name owned finds
    // the object there. A failed step leaves its member unset, which ready() reports.
    explicit FakeServer(const testing_support::PrivateBus& daemon) : bus_(daemon.connect()) {
        if (!bus_) return;
        util::GErrorSlot error;
        info_.reset(g_dbus_node_info_new_for_xml(kIntrospection, error.out()));
        static const GDBusInterfaceVTable vtable = {&FakeServer::on_call, nullptr, nullptr, {}};
        // The object gets a bare pointer to this server as its data, so it has to be unregistered
        // before the server is gone.
        registration_ = g_dbus_connection_register_object(bus_.get(), kPath, info_.get()->interfaces[0],
                                                          &vtable, this, nullptr, error.out());
        owns_ = testing_support::request_name(bus_.get(), kName);
    }
    // Held calls are answered first, while the connection is still there, so that no caller is
    // left waiting. Then the object goes, and the name last.
    ~FakeServer() {
        while (!held_.empty()) release();
        if (registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
        // At once, so that the next server can take the name.
        if (owns_)
            util::GVariantPtr(g_dbus_connection_call_sync(
                bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "ReleaseName", g_variant_new("(s)", kName), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                -1, nullptr, nullptr));
    }
    bool ready() const { return bus_ && registration_ && owns_; }

    // Answers the oldest held Notify.
    void release() {
        if (held_.empty()) return;
        // Taken out of the queue before it is answered; the invocation's reference is then given
        // up with release(), because returning a value consumes it.
        auto [invocation, index] = std::move(held_.front());
        held_.pop_front();
        // The id is drawn now and not when the call came in, so until this point the record's
        // answered is 0.
        notifies[index].answered = id_for(notifies[index]);
        g_dbus_method_invocation_return_value(invocation.release(),
                                              g_variant_new("(u)", notifies[index].answered));
    }
    std::size_t held() const { return held_.size(); }

    void emit(const char* signal, GVariant* parameters) {
        // Without a destination the signal goes to every connection that subscribed. The
        // parameters are not checked against kIntrospection, which lets a test send malformed
        // signals.
        g_dbus_connection_emit_signal(bus_.get(), nullptr, kPath, kName, signal, parameters, nullptr);
    }
    void closed(guint32 id, guint32 reason = 2) { emit("NotificationClosed", g_variant_new("(uu)", id, reason)); }
    void action(guint32 id, const char* action) {
        emit("ActionInvoked", g_variant_new("(us)", id, action));
    }
    void ping();
    // A signal the test's own subscription sees after everything sent before it.
    void probe() { g_dbus_connection_emit_signal(bus_.get(), nullptr, "/", kProbe, "Probe", nullptr, nullptr); }

private:
    // With the counter at 41, a first Notify gets 41. A replacement of 41 gets 41 again, or 42
    // when new_id_on_replace is set.
    guint32 id_for(const Notify& notify) {
        if (notify.replaces && !new_id_on_replace) return notify.replaces;
        return next_id_++;
    }

    // Owns the invocation it is handed: each branch must either answer it once or store it for
    // release(), or the caller would wait until its call times out.
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeServer*>(data);
        const std::string name = method;
        if (name == "GetCapabilities") {
            ++self->capability_calls;
            if (self->fail_capabilities) {
                g_dbus_method_invocation_return_dbus_error(invocation, "test.Error", "no capabilities");
                return;
            }
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const auto& capability : self->capabilities) g_variant_builder_add(&list, "s", capability.c_str());
            // Building the tuple also uses up the builder, so the list needs no clearing
            // afterwards.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        } else if (name == "Notify") {
            Notify notify;
            const char *app, *icon, *summary, *body;
            GVariant *action_list = nullptr, *hint_list = nullptr;
            // The strings borrow from the parameters and are copied into the record below. The two
            // containers come back as new references, which the holders on the next line release.
            g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &notify.replaces, &icon, &summary, &body,
                          &action_list, &hint_list, &notify.timeout);
            util::GVariantPtr actions(action_list), hints(hint_list);
            notify.app = app;
            notify.icon = icon;
            notify.summary = summary;
            notify.body = body;
            for (gsize i = 0; i < g_variant_n_children(actions.get()); ++i) {
                const char* item = nullptr;
                g_variant_get_child(actions.get(), i, "&s", &item);
                notify.actions.push_back(item);
            }
            const char* entry = nullptr;
            // A missing hint, or one that is not a string, leaves desktop_entry empty.
            if (g_variant_lookup(hints.get(), "desktop-entry", "&s", &entry)) notify.desktop_entry = entry;
            // Recorded before the answer is chosen, so that held and refused calls count for
            // wait_for_notifies() as well.
            self->notifies.push_back(notify);
            if (self->fail_notify) {
                g_dbus_method_invocation_return_dbus_error(invocation, "test.Error", "not shown");
            } else if (self->hold_notify) {
                // Keeps the reference without adding one, together with the position of the record
                // that release() will fill in.
                self->held_.emplace_back(util::GObjectPtr<GDBusMethodInvocation>::adopt(invocation),
                                         self->notifies.size() - 1);
            } else {
                self->notifies.back().answered = self->id_for(self->notifies.back());
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(u)", self->notifies.back().answered));
            }
        } else {
            guint32 id = 0;
            g_variant_get(parameters, "(u)", &id);
            self->closes.push_back(id);
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    util::GObjectPtr<GDBusConnection> bus_;
    util::Owned<GDBusNodeInfo, g_dbus_node_info_unref> info_;
    guint registration_ = 0;
    bool owns_ = false;
    // Must not start at 0, which stands for "no id" in both replaces and answered.
    guint32 next_id_ = 41;
    // Oldest first. A position and not a pointer into notifies, because that vector moves its
    // elements as it grows.
    std::deque<std::pair<util::GObjectPtr<GDBusMethodInvocation>, std::size_t>> held_;
};

// The leading :: picks the free function; a plain ping would find this member, which takes no
// argument.
void FakeServer::ping() { ::ping(bus_.get()); }

// Gives each test a daemon of its own, one client connection shared by the notifications and the
// probes, and a fake server on request. A test that wants no server on the bus simply never calls
// server().
class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare the icon and the desktop entry with the program name, and a null
        // pointer cannot be compared with a std::string.
        if (!g_get_prgname()) g_set_prgname("unit_tests");
        ASSERT_TRUE(daemon_.connect());
        bus_ = daemon_.connect();
        ASSERT_TRUE(bus_);
        probes_ = std::make_unique<Probes>(bus_.get());
    }
    void TearDown() override {
        // The server goes first because its destructor still calls the bus, and the probes go
        // while their connection is held. Only then is the daemon stopped, and the last turn of
        // the loop runs what all this left queued.
        server_.reset();
        probes_.reset();
        bus_.reset();
        daemon_.stop();
        loop_.run_ready();
    }

    // The reference is good until the next server() or TearDown. In tests that loop over cases,
    // the notifications are local to the loop body and so are gone before the server is exchanged.
    FakeServer& server(std::vector<std::string> capabilities = {"body-markup", "actions"}) {
        server_.reset();  // first: it gives the name up
        server_ = std::make_unique<FakeServer>(daemon_);
        server_->capabilities = std::move(capabilities);
        EXPECT_TRUE(server_->ready());
        return *server_;
    }
    std::unique_ptr<DesktopNotifications> make_notifications() {
        return std::make_unique<DesktopNotifications>(bus_.get());
    }
    void wait(const std::function<bool()>& condition, const char* what) {
        // A fatal assertion in a helper leaves only the helper: after a wait in vain the test is
        // marked failed but its body goes on.
        ASSERT_TRUE(loop_.run_until(condition)) << "waited in vain for " << what;
    }
    void wait_for_notifies(std::size_t count) {
        // At least this many, so calls that are already in are fine too. To show that there were
        // no more, a test settles and then compares the exact size.
        wait([&] { return server_->notifies.size() >= count; }, "Notify");
    }
    // Until everything the server has sent so far has reached the
    // notifications, and what they sent in turn has reached the server.
    void settle() {
        // Compared with the count from before, so that an earlier settle()'s probe does not end
        // this wait.
        const int before = probes_->seen;
        // Needs a server. The test that has none calls ping() on bus_ and run_ready() itself.
        server_->probe();
        wait([&] { return probes_->seen > before; }, "the probe");
        // The bus keeps each connection's messages in order: once it has
        // answered these, the calls before them are on their way, and the
        // server's are waiting on the loop.
        ping(bus_.get());
        server_->ping();
        loop_.run_ready();
    }

    // Signals on the notifications' own connection, seen in the order sent.
    struct Probes {
        explicit Probes(GDBusConnection* bus) : bus(bus) {
            // The subscription keeps the object's address as its data, so a Probes must not move
            // while it lives; the destructor ends the subscription.
            id = g_dbus_connection_signal_subscribe(
                bus, nullptr, kProbe, "Probe", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                   gpointer data) { ++static_cast<Probes*>(data)->seen; },
                this, nullptr);
        }
        ~Probes() { g_dbus_connection_signal_unsubscribe(bus, id); }
        GDBusConnection* bus;
        guint id = 0;
        int seen = 0;
    };

    // First, so that it is the thread default for the connections and goes last.
    testing_support::MainLoop loop_;
    testing_support::PrivateBus daemon_;
    util::GObjectPtr<GDBusConnection> bus_;
    std::unique_ptr<Probes> probes_;
    std::unique_ptr<FakeServer> server_;
};

Message text(std::string summary, std::string body = {}) {
    Message message;
    message.summary = std::move(summary);
    message.body = std::move(body);
    return message;
}

// The message is shown before the server has told its capabilities, yet the body has to suit them.
// So the Notify can only go out once GetCapabilities has been answered or has failed, while show()
// returns its id at once.
TEST_F(DesktopNotificationsTest, SendsPlainTextEscapedOnlyForAServerThatReadsMarkup) {
    struct Case {
        const char* name;
        std::vector<std::string> capabilities;
        bool fail_capabilities;
        const char* body;         // as the server gets it
        bool actions;             // supports_actions() once it has answered
    } cases[] = {
        {"markup and actions", {"body-markup", "actions", "body"}, false, "a &lt;b&gt; &amp; &quot;c&quot;", true},
        {"markup only", {"body", "body-markup"}, false, "a &lt;b&gt; &amp; &quot;c&quot;", false},
        {"actions only", {"actions"}, false, "a <b> & \"c\"", true},
        {"nothing", {}, false, "a <b> & \"c\"", false},
        {"similar names", {"body-markupx", "action", "body-hyperlinks"}, false, "a <b> & \"c\"", false},
        // Unknown counts as markup: escaping is the safe side.
        {"capabilities fail", {}, true, "a &lt;b&gt; &amp; &quot;c&quot;", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer& fake = server(c.capabilities);
        // Still in time: the loop has not run since the server was made, so no call has been
        // served yet.
        fake.fail_capabilities = c.fail_capabilities;
        auto notifications = make_notifications();
        EXPECT_FALSE(notifications->supports_actions());  // until the server has said
        Message message = text("<i>Saved</i> é", "a <b> & \"c\"");
        message.actions = {{"open", "Open"}, {"folder", "Show in folder"}};
        const auto id = notifications->show(std::move(message));
        // An id of the notifications' own, given out before the server can have answered with one.
        EXPECT_NE(id, 0u);
        wait_for_notifies(1);
        settle();
        // Settled first, so a second Notify sent by mistake would have arrived and be counted.
        ASSERT_EQ(fake.notifies.size(), 1u);
        const auto& sent = fake.notifies[0];
        EXPECT_EQ(sent.app, g_get_application_name());
        EXPECT_EQ(sent.replaces, 0u);
        EXPECT_EQ(sent.icon, g_get_prgname());
        EXPECT_EQ(sent.desktop_entry, g_get_prgname());
        EXPECT_EQ(sent.summary, "<i>Saved</i> é");  // the summary is never markup
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.actions, (std::vector<std::string>{"open", "Open", "folder", "Show in folder"}));
        EXPECT_EQ(sent.timeout, -1);
        EXPECT_EQ(notifications->supports_actions(), c.actions);
        // Both the escaping and supports_actions() depend on the answer, but the server is asked
        // only once.
        EXPECT_EQ(fake.capability_calls, 1);
        EXPECT_TRUE(fake.closes.empty());
    }
}

TEST_F(DesktopNotificationsTest, TextThatIsNotUtf8IsSentRepaired) {
    FakeServer& fake = server({});
    auto notifications = make_notifications();
    // D-Bus strings must be valid UTF-8, and the bytes 0xFF, 0xFE and 0xFD occur nowhere in it, so
    // sent as they are they could not travel.
    notifications->show(text("file \xff.txt", "in \xfe\xfd"));
    wait_for_notifies(1);
    // The bad byte has become U+FFFD, whose UTF-8 form is EF BF BD; the text on both sides of it
    // is kept.
    EXPECT_EQ(fake.notifies[0].summary, "file \xEF\xBF\xBD.txt");
    // Checked more loosely than the summary: how many replacement characters the two bad bytes
    // turn into is left open.
    EXPECT_TRUE(g_utf8_validate(fake.notifies[0].body.c_str(), -1, nullptr));
    EXPECT_EQ(fake.notifies[0].body.substr(0, 3), "in ");
}

// Each step sends one kind of signal and compares the whole history of handler runs, so a handler
// that runs for the wrong notification shows up as well as one that does not run.
TEST_F(DesktopNotificationsTest, ActionsAndClosesReachTheNotificationTheyAreFor) {
    FakeServer& fake = server();
    auto notifications = make_notifications();
    std::vector<std::string> picked;
    std::vector<std::string> gone;
    auto message = [&](const std::string& name) {
        Message m = text(name);
        m.actions = {{"open", "Open"}};
        // The name is copied, since the parameter is gone by the time a handler runs; the lists
        // are shared by reference, so that all messages write to the same ones.
        m.on_action = [&picked, name](const std::string& action) { picked.push_back(name + ":" + action); };
        m.on_closed = [&gone, name] { gone.push_back(name); };
        return m;
    };
    notifications->show(message("first"));
    notifications->show(message("second"));
    Message silent = text("no handlers");
    notifications->show(std::move(silent));
    wait_for_notifies(3);
    settle();
    // The fake counts up from 41, so these are 41, 42 and 43, and 999 in the steps below belongs
    // to nobody.
    const guint32 first = fake.notifies[0].answered, second = fake.notifies[1].answered,
                  third = fake.notifies[2].answered;

    struct Step {
        const char* signal;
        guint32 id;
        // Both lists as they should stand after the step, earlier entries included.
        std::vector<std::string> picked;
        std::vector<std::string> gone;
    } steps[] = {
        {"action", second, {"second:open"}, {}},
        {"action", first, {"second:open", "first:open"}, {}},
        {"action", 999, {"second:open", "first:open"}, {}},   // not ours
        {"closed", 999, {"second:open", "first:open"}, {}},   // not ours
        {"malformed", first, {"second:open", "first:open"}, {}},
        {"action", third, {"second:open", "first:open"}, {}},  // no handler: nothing
        {"closed", third, {"second:open", "first:open"}, {}},
        {"closed", second, {"second:open", "first:open"}, {"second"}},
        // Once closed, it is gone: nothing more reaches its handlers.
        {"action", second, {"second:open", "first:open"}, {"second"}},
        {"closed", second, {"second:open", "first:open"}, {"second"}},
        {"action", first, {"second:open", "first:open", "first:open"}, {"second"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.signal) + " " + std::to_string(step.id));
        // Nothing is logged either: a notification without a handler has nothing to run.
        testing::internal::CaptureStderr();
        if (std::string(step.signal) == "action") {
            fake.action(step.id, "open");
        } else if (std::string(step.signal) == "closed") {
            fake.closed(step.id);
        } else {
            // Two signals with wrong argument types, each carrying the id of a notification that
            // is still shown. Neither may run a handler or end it; the last step shows that
            // "first" still reacts.
            fake.emit("ActionInvoked", g_variant_new("(uu)", step.id, 1u));
            fake.emit("NotificationClosed", g_variant_new("(su)", "x", step.id));
        }
        // Comes before the captured text is read, so that anything logged while the signal is
        // handled is in it.
        settle();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(picked, step.picked);
        EXPECT_EQ(gone, step.gone);
    }
    EXPECT_TRUE(fake.closes.empty());
}

// Both handlers change the very entry they were called from, so the running handler loses its
// place in it before it has returned. It has to stay alive until then.
TEST_F(DesktopNotificationsTest, AHandlerMayCloseOrReplaceItsOwnNotification) {
    FakeServer& fake = server();
    auto notifications = make_notifications();
    std::vector<std::string> picked;
    // Captured by reference because the handlers are written before show() returns the ids they
    // need.
    DesktopNotifications::Id closing = 0, replacing = 0;
    Message a = text("closing");
    a.on_action = [&](const std::string& action) {
        picked.push_back("a:" + action);
        notifications->close(closing);
    };
    Message b = text("replacing");
    b.on_action = [&](const std::string& action) {
        picked.push_back("b:" + action);
        notifications->replace(replacing, text("replaced"));
    };
    closing = notifications->show(std::move(a));
    replacing = notifications->show(std::move(b));
    wait_for_notifies(2);
    settle();
    fake.action(fake.notifies[0].answered, "x");
    fake.action(fake.notifies[1].answered, "y");
    wait_for_notifies(3);
    settle();
    EXPECT_EQ(picked, (std::vector<std::string>{"a:x", "b:y"}));
    // Only the first was closed. The second was replaced, which sends a new Notify and no
    // CloseNotification.
    EXPECT_EQ(fake.closes, std::vector<guint32>{fake.notifies[0].answered});
    EXPECT_EQ(fake.notifies[2].summary, "replaced");
    EXPECT_EQ(fake.notifies[2].replaces, fake.notifies[1].answered);
}

TEST_F(DesktopNotificationsTest, ReplacingUpdatesInPlaceAndOneThatIsGoneIsShownAnew) {
    FakeServer& fake = server();
    auto notifications = make_notifications();
    std::vector<std::string> picked;
    int closed = 0;
    // This id is the caller's and stays usable through replacement and closing; the server's id
    // below is another number and is used only on the bus.
    const auto id = notifications->show(text("one"));
    wait_for_notifies(1);
    settle();
    const guint32 server_id = fake.notifies[0].answered;
    Message two = text("two");
    two.on_action = [&](const std::string& action) { picked.push_back(action); };
    two.on_closed = [&] { ++closed; };
    notifications->replace(id, std::move(two));
    wait_for_notifies(2);
    settle();
    EXPECT_EQ(fake.notifies[1].summary, "two");
    EXPECT_EQ(fake.notifies[1].replaces, server_id);
    // The replacement's handlers are the ones that run.
    fake.action(server_id, "go");
    settle();
    EXPECT_EQ(picked, std::vector<std::string>{"go"});
    fake.closed(server_id);
    settle();
    EXPECT_EQ(closed, 1);
    notifications->replace(id, text("three"));
    wait_for_notifies(3);
    EXPECT_EQ(fake.notifies[2].summary, "three");
    // The server's id was forgotten when the notification closed, so the same caller's id now
    // leads to a fresh Notify that replaces nothing.
    EXPECT_EQ(fake.notifies[2].replaces, 0u);
    EXPECT_TRUE(fake.closes.empty());
}

TEST_F(DesktopNotificationsTest, AReplacementGivenANewIdIsFollowedByThatIdOnly) {
    FakeServer& fake = server();
    fake.new_id_on_replace = true;
    auto notifications = make_notifications();
    std::vector<std::string> events;
    auto message = [&](const char* name) {
        Message m = text(name);
        m.on_action = [&events](const std::string& action) { events.push_back("action " + action); };
        m.on_closed = [&events] { events.push_back("closed"); };
        return m;
    };
    const auto id = notifications->show(message("one"));
    wait_for_notifies(1);
    settle();
    notifications->replace(id, message("two"));
    wait_for_notifies(2);
    settle();
    // 41 and 42 here: the fake draws a new number for the replacement although the call named 41
    // in replaces.
    const guint32 old_id = fake.notifies[0].answered, new_id = fake.notifies[1].answered;
    ASSERT_NE(old_id, new_id);
    EXPECT_EQ(fake.notifies[1].replaces, old_id);
    // From here on signals for the old id concern nothing that is shown, and must neither run the
    // new handlers nor end the entry.
    fake.closed(old_id);
    fake.action(old_id, "stale");
    settle();
    EXPECT_TRUE(events.empty());
    fake.action(new_id, "fresh");
    fake.closed(new_id);
    settle();
    EXPECT_EQ(events, (std::vector<std::string>{"action fresh", "closed"}));
    notifications->close(id);  // already gone: nothing to close
    settle();
    EXPECT_TRUE(fake.closes.empty());
}

TEST_F(DesktopNotificationsTest, WhileTheServerHasNotAnsweredTheLatestMessageWaits) {
    FakeServer& fake = server();
    fake.hold_notify = true;
    auto notifications = make_notifications();
    std::vector<std::string> picked;
    const auto id = notifications->show(text("one"));
    wait_for_notifies(1);
    // The first Notify is unanswered, so there is no server id yet to put in replaces. "two" is
    // kept back, and "three" then takes its place before either is sent.
    notifications->replace(id, text("two"));
    Message three = text("three");
    three.on_action = [&](const std::string& action) { picked.push_back(action); };
    notifications->replace(id, std::move(three));
    settle();
    ASSERT_EQ(fake.notifies.size(), 1u);  // the rest waits for the reply
    // The answer brings the id 41, and only with it can "three" go out as a replacement of 41.
    fake.release();
    wait_for_notifies(2);
    settle();
    ASSERT_EQ(fake.notifies.size(), 2u);
    EXPECT_EQ(fake.notifies[1].summary, "three");  // the latest; "two" was overtaken
    EXPECT_EQ(fake.notifies[1].replaces, fake.notifies[0].answered);
    // Needed because hold_notify is still set: "three" is held as well, and until it is answered a
    // further replacement would wait again.
    fake.release();
    settle();
    // Free again: the next replacement goes at once.
    notifications->replace(id, text("four"));
    wait_for_notifies(3);
    EXPECT_EQ(fake.notifies[2].summary, "four");
    EXPECT_EQ(fake.notifies[2].replaces, fake.notifies[0].answered);
    // Sent while "four" is still unanswered. Its lack of a handler already counts, so the handler
    // of "three" must not run.
    fake.action(fake.notifies[0].answered, "act");
    fake.release();
    settle();
    EXPECT_TRUE(picked.empty());  // "four" came without a handler
    EXPECT_TRUE(fake.closes.empty());
}

TEST_F(DesktopNotificationsTest, AClosedWhileAReplacementIsOnItsWayIsNotTheEnd) {
    FakeServer& fake = server();
    fake.new_id_on_replace = true;
    auto notifications = make_notifications();
    int closed = 0;
    auto message = [&](const char* name) {
        Message m = text(name);
        // Both messages share one counter, so a final 1 means that exactly one of the two closings
        // was passed on.
        m.on_closed = [&closed] { ++closed; };
        return m;
    };
    const auto id = notifications->show(message("one"));
    wait_for_notifies(1);
    settle();
    // Set only after "one" was answered, so that just the replacement is kept waiting.
    fake.hold_notify = true;
    notifications->replace(id, message("two"));
    wait_for_notifies(2);
    // The entry is still known by 41 at this moment, but the answer on its way will name it 42.
    // Ending it here would lose the notification that is about to appear.
    fake.closed(fake.notifies[0].answered);  // the server dropped the old one
    settle();
    EXPECT_EQ(closed, 0);
    fake.release();
    settle();
    // Now it is closed under its new id with nothing outstanding, so this time the handler runs.
    fake.closed(fake.notifies[1].answered);
    settle();
    EXPECT_EQ(closed, 1);
}

// A close before the Notify is answered has to be remembered until the id arrives, and a
// replacement that follows it cancels it. The closer must behave just like close() in each state.
TEST_F(DesktopNotificationsTest, ClosingAsksTheServerAndDropsTheHandlers) {
    struct Case {
        const char* name;
        bool held;         // the Notify is still unanswered when it is closed
        bool replace_too;  // and a replacement follows the close
        bool use_closer;
    } cases[] = {
        {"answered", false, false, false},
        {"answered, through the closer", false, false, true},
        {"on its way", true, false, false},
        {"on its way, through the closer", true, false, true},
        {"on its way, then replaced", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer& fake = server();
        fake.hold_notify = c.held;
        auto notifications = make_notifications();
        int runs = 0;
        Message message = text("one");
        message.on_action = [&](const std::string&) { ++runs; };
        message.on_closed = [&] { ++runs; };
        const auto id = notifications->show(std::move(message));
        wait_for_notifies(1);
        settle();
        if (c.use_closer)
            notifications->closer(id)();
        else
            notifications->close(id);
        // The entry is wanted again before the close could be sent, so "two" goes out and no
        // CloseNotification does.
        if (c.replace_too) notifications->replace(id, text("two"));
        settle();
        if (c.held) {
            EXPECT_TRUE(fake.closes.empty());  // it has no id to close yet
            fake.release();
            settle();
        }
        // Read only now: while the call was held, answered was still 0.
        const guint32 server_id = fake.notifies[0].answered;
        if (c.replace_too) {
            wait_for_notifies(2);
            EXPECT_EQ(fake.notifies[1].summary, "two");
            EXPECT_EQ(fake.notifies[1].replaces, server_id);
            // The fake still holds calls in this case, so the replacement needs a release of its
            // own. The settle after it would bring in a close that had been kept for later.
            fake.release();
            settle();
            EXPECT_TRUE(fake.closes.empty());
            continue;
        }
        // Exactly one close, with the server's id, whether it was sent at once or only after the
        // held answer.
        EXPECT_EQ(fake.closes, std::vector<guint32>{server_id});
        EXPECT_EQ(fake.notifies.size(), 1u);
        fake.action(server_id, "open");
        // The fake does not report a closing by itself, so the test sends the signal here. The
        // caller closed the notification, so its handlers must stay silent.
        fake.closed(server_id, 3);
        settle();
        EXPECT_EQ(runs, 0);
        notifications->close(id);  // twice: nothing more
        settle();
        EXPECT_EQ(fake.closes.size(), 1u);
    }
}

TEST_F(DesktopNotificationsTest, ACloserThatOutlivesTheNotificationsDoesNothing) {
    FakeServer& fake = server();
    auto notifications = make_notifications();
    const auto id = notifications->show(text("one"));
    wait_for_notifies(1);
    settle();
    auto closer = notifications->closer(id);
    // The test holds the only pointer, so this destroys the notifications while the closer still
    // exists.
    notifications.reset();
    closer();
    settle();
    // Also shows that destroying the notifications does not close what the server is still
    // showing.
    EXPECT_TRUE(fake.closes.empty());
}

TEST_F(DesktopNotificationsTest, ARefusedNotificationIsForgottenAndCanBeShownAnew) {
    FakeServer& fake = server();
    fake.fail_notify = true;
    auto notifications = make_notifications();
    int runs = 0;
    Message message = text("one");
    message.on_closed = [&] { ++runs; };
    message.on_action = [&](const std::string&) { ++runs; };
    const auto id = notifications->show(std::move(message));
    wait_for_notifies(1);
    settle();
    // A refused Notify never got an id. Should the entry be kept with 0 in its place, these two
    // signals would match it and run its handlers.
    fake.closed(0);
    fake.action(0, "open");
    notifications->close(id);
    settle();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(fake.closes.empty());
    fake.fail_notify = false;
    notifications->replace(id, text("two"));
    wait_for_notifies(2);
    // The caller's id outlives the refusal, and as the server never showed anything there is
    // nothing to replace.
    EXPECT_EQ(fake.notifies[1].replaces, 0u);
}

// The calls are made as usual and fail quietly: the caller still gets distinct ids that are not 0,
// and no handler runs. A null connection is accepted and behaves the same.
TEST_F(DesktopNotificationsTest, WithoutAServerOrABusNothingIsShownAndNothingBreaks) {
    for (bool with_bus : {true, false}) {
        SCOPED_TRACE(with_bus ? "no server on the bus" : "no bus");
        auto notifications = std::make_unique<DesktopNotifications>(with_bus ? bus_.get() : nullptr);
        int runs = 0;
        Message message = text("one");
        message.on_closed = [&] { ++runs; };
        const auto first = notifications->show(std::move(message));
        const auto second = notifications->show(text("two"));
        EXPECT_NE(first, 0u);
        EXPECT_NE(second, 0u);
        EXPECT_NE(first, second);
        notifications->replace(first, text("three"));
        notifications->close(second);
        notifications->closer(first)();
        // The bus answers in order: once this is answered, so are the
        // calls before it, and their replies (errors) wait on the loop.
        if (with_bus) ping(bus_.get());
        loop_.run_ready();
        EXPECT_FALSE(notifications->supports_actions());
        // Not being shown is not reported as a closing, so on_closed stays unused.
        EXPECT_EQ(runs, 0);
    }
}

TEST_F(DesktopNotificationsTest, RepliesThatComeAfterTheNotificationsAreGoneAreDropped) {
    FakeServer& fake = server();
    fake.hold_notify = true;
    auto notifications = make_notifications();
    int runs = 0;
    Message message = text("one");
    message.on_closed = [&] { ++runs; };
    notifications->show(std::move(message));
    wait_for_notifies(1);
    // Destroyed with its Notify unanswered. The fixture still holds the connection, so the reply
    // and the signal below do arrive and must find nothing left to call.
    notifications.reset();
    // Before the next line, which needs the id that release() fills in.
    fake.release();
    fake.closed(fake.notifies[0].answered);
    settle();
    EXPECT_EQ(runs, 0);
}

// The match rules the bus holds for `bus`, as its statistics tell them.
guint32 match_rules(GDBusConnection* bus) {
    util::GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Debug.Stats",
        "GetConnectionStats", g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)),
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 rules = 0;
    if (reply) {
        util::GVariantPtr stats(g_variant_get_child_value(reply.get(), 0));
        EXPECT_TRUE(g_variant_lookup(stats.get(), "MatchRules", "u", &rules));
    } else {
        ADD_FAILURE() << "the test bus keeps no statistics";
    }
    return rules;
}

TEST_F(DesktopNotificationsTest, ItsSignalSubscriptionsEndWithIt) {
    // The returned server is not needed here, but settle() cannot work without one.
    server();
    // Taken once the fixture's probe subscription exists, so that only what the notifications add
    // is compared.
    const guint32 before = match_rules(bus_.get());
    auto notifications = make_notifications();
    settle();
    // ActionInvoked, NotificationClosed (and GIO's own for the server's name)
    EXPECT_GE(match_rules(bus_.get()), before + 2);
    notifications.reset();
    // The rules are taken away by messages to the bus, so these have to get there before the count
    // is read again.
    settle();
    // Exact, unlike the check above: whatever GIO added for the server's name has to be gone as
    // well.
    EXPECT_EQ(match_rules(bus_.get()), before);
}

TEST_F(DesktopNotificationsTest, OneSetOfNotificationsPerOwner) {
    // Bare GObjects will do as owners. g_object_new returns a reference of the caller's own, which
    // adopt takes over without adding another.
    util::GObjectPtr<GObject> one = util::GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    util::GObjectPtr<GObject> two = util::GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
    auto first = DesktopNotifications::shared_by(one.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(DesktopNotifications::shared_by(one.get()), first);
    EXPECT_NE(DesktopNotifications::shared_by(two.get()), first);
    // A weak pointer, so that the test itself does not keep the notifications alive. After the
    // next line only the owner can, and the line after that drops the owner.
    std::weak_ptr<DesktopNotifications> weak = first;
    first.reset();
    one.reset();
    EXPECT_TRUE(weak.expired());  // the owner held it
}

TEST_F(DesktopNotificationsTest, ShowingInAFolderWithoutABusDoesNothing) {
    // show_in_folder() is static and takes no connection, so the private bus cannot be put in
    // place of the real one.
    if (util::session_bus()) GTEST_SKIP() << "a session bus is set: this would open a file manager";
    DesktopNotifications::show_in_folder("/tmp/some file.txt");
    // An empty path must pass just as quietly as a real one.
    DesktopNotifications::show_in_folder("");
    loop_.run_ready();
}

}  // namespace
