#include "shell/session/session_manager_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main_loop_fixture.h"
#include "private_bus.h"
#include "util/glib_holders.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kManagerInterface = "org.gnome.SessionManager";
constexpr const char* kClientInterface = "org.gnome.SessionManager.ClientPrivate";
constexpr const char* kClientPath = "/org/gnome/SessionManager/Client7";
const std::string kUnregister = std::string("UnregisterClient('") + kClientPath + "',)";

// A session manager as the client sees it: it owns org.gnome.SessionManager,
// hands out kClientPath and notes every call it gets. It answers from its
// connection's worker thread (a filter), so that the client's synchronous
// calls at the end are answered while the test's loop waits in them.
class FakeManager {
public:
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;  // "Method(arguments)"
        bool answer_responses = true;    // false: EndSessionResponse is never answered
    };

    explicit FakeManager(util::GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {
        filter_ = g_dbus_connection_add_filter(
            bus_.get(), answer, new std::shared_ptr<Log>(log_),
            [](gpointer data) { delete static_cast<std::shared_ptr<Log>*>(data); });
        EXPECT_TRUE(testing_support::request_name(bus_.get(), kManagerInterface));
    }
    ~FakeManager() { g_dbus_connection_remove_filter(bus_.get(), filter_); }

    GDBusConnection* bus() const { return bus_.get(); }
    std::vector<std::string> calls() const {
        std::lock_guard lock(log_->mutex);
        return log_->calls;
    }
    void clear() {
        std::lock_guard lock(log_->mutex);
        log_->calls.clear();
    }
    void answer_responses(bool answer) {
        std::lock_guard lock(log_->mutex);
        log_->answer_responses = answer;
    }

private:
    static GDBusMessage* answer(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
        const char* interface = g_dbus_message_get_interface(message);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            !interface ||
            (g_strcmp0(interface, kManagerInterface) && g_strcmp0(interface, kClientInterface)))
            return message;
        auto taken = util::GObjectPtr<GDBusMessage>::adopt(message);  // ours now: not passed on
        Log& log = **static_cast<std::shared_ptr<Log>*>(data);
        const std::string method = g_dbus_message_get_member(message);
        GVariant* body = g_dbus_message_get_body(message);
        util::GCharPtr arguments(body ? g_variant_print(body, FALSE) : g_strdup("()"));
        bool answered = true;
        {
            std::lock_guard lock(log.mutex);
            answered = method != "EndSessionResponse" || log.answer_responses;
        }
        if (answered) {
            auto reply = util::GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_reply(message));
            if (method == "RegisterClient") g_dbus_message_set_body(reply.get(), g_variant_new("(o)", kClientPath));
            g_dbus_connection_send_message(bus, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                           nullptr);
        }
        // Noted once answered: a test that sees the call sees its reply sent.
        std::lock_guard lock(log.mutex);
        log.calls.push_back(method + arguments.get());
        return nullptr;
    }

    util::GObjectPtr<GDBusConnection> bus_;
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    unsigned filter_ = 0;
};

class SessionManagerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = daemon_.connect();
        ASSERT_TRUE(bus_);
        manager_ = std::make_unique<FakeManager>(daemon_.connect());
    }
    void TearDown() override {
        client_.reset();
        manager_.reset();
        bus_.reset();
        daemon_.stop();
        loop_.run_ready();
    }

    // A client that has registered (its reply handled before anything is sent to it).
    void start() {
        client_ = std::make_unique<shell::SessionManagerClient>(
            bus_.get(), "org.example.Reader", "startup-7",
            shell::SessionEndHandlers{[this] {
                                          ++saves_;
                                          answered_before_save_ = answered();
                                      },
                                      [this] { ++ends_; }});
        ASSERT_TRUE(wait_for_calls(1));
        ASSERT_EQ(manager_->calls()[0], "RegisterClient('org.example.Reader', 'startup-7')");
        settle(manager_->bus());
    }
    [[nodiscard]] bool wait_for_calls(size_t count) {
        return loop_.run_until([&] { return manager_->calls().size() >= count; }, 5s);
    }
    bool answered() const {
        for (const auto& call : manager_->calls())
            if (call.rfind("EndSessionResponse", 0) == 0) return true;
        return false;
    }
    void emit(GDBusConnection* from, const char* destination, const char* path, const char* signal) {
        const bool flags = g_str_equal(signal, "QueryEndSession") || g_str_equal(signal, "EndSession");
        util::GErrorSlot error;
        ASSERT_TRUE(g_dbus_connection_emit_signal(from, destination, path, kClientInterface, signal,
                                                  flags ? g_variant_new("(u)", 0u) : nullptr,
                                                  error.out()))
            << error.message();
    }
    // Everything `from` sent `to` before has reached it and been handled: a
    // round trip between the two (in order with the rest), then what that left
    // ready. `to` is the client's connection unless named.
    void settle(GDBusConnection* from, GDBusConnection* to = nullptr) {
        util::GVariantPtr reply(g_dbus_connection_call_sync(
            from, g_dbus_connection_get_unique_name(to ? to : bus_.get()), "/", "org.freedesktop.DBus.Peer",
            "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        EXPECT_TRUE(reply);
        loop_.run_ready();
    }

    // First, so that it is the thread default for the connections and goes last.
    testing_support::MainLoop loop_;
    testing_support::PrivateBus daemon_;
    util::GObjectPtr<GDBusConnection> bus_;
    std::unique_ptr<FakeManager> manager_;
    std::unique_ptr<shell::SessionManagerClient> client_;
    int saves_ = 0;
    int ends_ = 0;
    bool answered_before_save_ = false;
};

// What the session manager sees of each of its client signals, up to the end of the run.
TEST_F(SessionManagerClientTest, EachSignalIsAnsweredAsTheSessionManagerExpects) {
    const std::string response = "EndSessionResponse(true, '')";
    struct Case {
        const char* signal;
        int saves;
        int ends;
        std::vector<std::string> at_once;    // what the manager gets while the run goes on
        std::vector<std::string> at_finish;  // and then at its end
    } cases[] = {
        // May the session end? Saved first, then agreed, without waiting for the end.
        {"QueryEndSession", 1, 0, {response}, {kUnregister}},
        // The session ends: the run ends, and the answer comes once it has saved.
        {"EndSession", 0, 1, {}, {response, kUnregister}},
        {"Stop", 0, 1, {}, {kUnregister}},
        {"CancelEndSession", 0, 0, {}, {kUnregister}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        saves_ = ends_ = 0;
        answered_before_save_ = false;
        manager_->clear();
        start();
        manager_->clear();
        emit(manager_->bus(), nullptr, kClientPath, c.signal);
        settle(manager_->bus());
        settle(bus_.get(), manager_->bus());  // and what the client sent in answer has reached the manager
        EXPECT_EQ(saves_, c.saves);
        EXPECT_FALSE(answered_before_save_);
        EXPECT_EQ(ends_, c.ends);
        EXPECT_EQ(manager_->calls(), c.at_once);
        manager_->clear();
        client_->finish();
        EXPECT_EQ(manager_->calls(), c.at_finish);
        // Once finished, it is out of the session: nothing more is answered or sent.
        manager_->clear();
        emit(manager_->bus(), nullptr, kClientPath, "QueryEndSession");
        emit(manager_->bus(), nullptr, kClientPath, "EndSession");
        settle(manager_->bus());
        client_->finish();
        settle(bus_.get(), manager_->bus());
        EXPECT_EQ(saves_, c.saves);
        EXPECT_EQ(ends_, c.ends);
        EXPECT_EQ(manager_->calls(), std::vector<std::string>{});
        client_.reset();
    }
}

// Only the session manager's word about this client counts.
TEST_F(SessionManagerClientTest, SignalsFromOthersOrAboutOtherClientsAreIgnored) {
    auto stranger = daemon_.connect();
    ASSERT_TRUE(stranger);
    start();
    const char* client = g_dbus_connection_get_unique_name(bus_.get());
    struct Case {
        const char* what;
        GDBusConnection* from;
        const char* destination;  // straight to the client passes the bus's match rule
        const char* path;
    } cases[] = {
        {"another connection, sent to the client", stranger.get(), client, kClientPath},
        {"another connection, broadcast", stranger.get(), nullptr, kClientPath},
        {"the manager, about another client", manager_->bus(), nullptr,
         "/org/gnome/SessionManager/Client8"},
        {"the manager, to the client about another", manager_->bus(), client,
         "/org/gnome/SessionManager/Client8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager_->clear();
        for (const char* signal : {"QueryEndSession", "EndSession", "Stop"})
            emit(c.from, c.destination, c.path, signal);
        settle(c.from);
        settle(bus_.get(), manager_->bus());
        EXPECT_EQ(saves_, 0);
        EXPECT_EQ(ends_, 0);
        EXPECT_EQ(manager_->calls(), std::vector<std::string>{});
    }
    // None of them left a mark on the end: nothing was asked to be answered.
    manager_->clear();
    client_->finish();
    EXPECT_EQ(manager_->calls(), std::vector<std::string>{kUnregister});
}

// A session manager slow to take the answer to its query must not hold the
// program: the answer goes without waiting for the call's reply.
TEST_F(SessionManagerClientTest, AnsweringAQueryDoesNotWaitForTheManager) {
    manager_->answer_responses(false);
    start();
    manager_->clear();
    const auto before = std::chrono::steady_clock::now();
    emit(manager_->bus(), nullptr, kClientPath, "QueryEndSession");
    ASSERT_TRUE(wait_for_calls(1));
    // The call waits for its reply for two seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);
    EXPECT_EQ(saves_, 1);
    client_->finish();
}

}  // namespace
