#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "hand_over/hand_over.h"
#include "hand_over/launch_token.h"
#include "util/glib_holders.h"
#include "util/owned.h"

namespace {

using single_instance::HandOver;

constexpr const char* kXml =
    "<node>"
    "<interface name='org.freedesktop.Application'>"
    "<method name='Activate'><arg type='a{sv}' direction='in'/></method></interface>"
    "<interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method></interface></node>";

// What the running instance does with the two calls.
struct Behaviour {
    bool owns_the_name = true;
    bool has_activate = true;
    bool leaves_on_activate = false;  // releases the name before it answers Activate
    bool fails_the_callback = false;
};

// A private bus, the later launch's connection, and an instance on a thread
// of its own that answers as told.
class Bus {
public:
    Bus() {
        util::GErrorSlot error;
        daemon_ = util::GObjectPtr<GSubprocess>::adopt(g_subprocess_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
            error.out(), "dbus-daemon", "--session", "--nofork", "--print-address", nullptr));
        if (!daemon_) {
            ADD_FAILURE() << error.message();
            return;
        }
        auto lines = util::GObjectPtr<GDataInputStream>::adopt(
            g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
        util::GCharPtr address(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, error.out()));
        if (!address) {
            ADD_FAILURE() << error.message();
            return;
        }
        launch_ = connect(address.get());
        instance_ = connect(address.get());
    }
    bool ready() const { return launch_ && instance_; }
    ~Bus() {
        if (loop_) {
            g_main_loop_quit(loop_.get());
            thread_.join();
        }
        for (guint id : {registration_, activate_registration_})
            if (id) g_dbus_connection_unregister_object(instance_.get(), id);
        launch_.reset();
        instance_.reset();
        if (daemon_) {
            g_subprocess_force_exit(daemon_.get());
            g_subprocess_wait(daemon_.get(), nullptr, nullptr);
        }
    }
    static util::GObjectPtr<GDBusConnection> connect(const char* address) {
        return util::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }
    void name_call(const char* method) {
        util::GVariantPtr reply(g_dbus_connection_call_sync(
            instance_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            method, strcmp(method, "RequestName") == 0 ? g_variant_new("(su)", names_.bus_name.c_str(), 0u)
                                                      : g_variant_new("(s)", names_.bus_name.c_str()),
            nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        EXPECT_TRUE(reply) << method;
    }
    // Starts the instance: its object answers on its own thread's context.
    void start(const Behaviour& behaviour) {
        behaviour_ = behaviour;
        if (!behaviour.owns_the_name) return;
        util::GErrorSlot error;
        node_ = util::Owned<GDBusNodeInfo, g_dbus_node_info_unref>(
            g_dbus_node_info_new_for_xml(kXml, error.out()));
        ASSERT_TRUE(node_) << error.message();
        loop_ = util::Owned<GMainLoop, g_main_loop_unref>(g_main_loop_new(context_.get(), FALSE));
        g_main_context_push_thread_default(context_.get());
        static const GDBusInterfaceVTable vtable{&Bus::method_call, nullptr, nullptr, {}};
        for (int i = 0; i < 2; ++i) {
            if (i == 0 && !behaviour.has_activate) continue;
            const guint id = g_dbus_connection_register_object(
                instance_.get(), names_.object_path.c_str(), node_->interfaces[i], &vtable, this,
                nullptr, error.out());
            EXPECT_NE(id, 0u) << error.message();
            if (i == 1) registration_ = id;
            else activate_registration_ = id;
        }
        g_main_context_pop_thread_default(context_.get());
        name_call("RequestName");
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_.get());
            g_main_loop_run(loop_.get());
            g_main_context_pop_thread_default(context_.get());
        });
    }
    static void method_call(GDBusConnection*, const char*, const char*, const char*,
                            const char* method, GVariant*, GDBusMethodInvocation* invocation,
                            gpointer data) {
        auto* self = static_cast<Bus*>(data);
        if (strcmp(method, "Activate") == 0) {
            ++self->activates_;
            if (self->behaviour_.leaves_on_activate) self->name_call("ReleaseName");
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        ++self->callbacks_;
        if (self->behaviour_.fails_the_callback)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Failed", "refused");
        else
            g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    HandOver hand_over() {
        return single_instance::hand_over(launch_.get(), names_, {"tok", ""}, {"dorrant", "--x"}, "/");
    }

    int callbacks() const { return callbacks_.load(); }

private:
    single_instance::BusNames names_{"com.example.Hand.SingleInstance", "/com/example/Hand"};
    util::GObjectPtr<GSubprocess> daemon_;
    util::GObjectPtr<GDBusConnection> launch_, instance_;
    util::Owned<GMainContext, g_main_context_unref> context_{g_main_context_new()};
    util::Owned<GMainLoop, g_main_loop_unref> loop_;
    util::Owned<GDBusNodeInfo, g_dbus_node_info_unref> node_;
    std::thread thread_;
    guint registration_ = 0, activate_registration_ = 0;
    Behaviour behaviour_;
    std::atomic<int> activates_{0}, callbacks_{0};
};

// Given, whenever an instance owns the name, whatever it answers; no
// instance only when nobody owns it, also when it went between the calls.
TEST(HandOver, NoInstanceOnlyWhenNobodyOwnsTheName) {
    const struct {
        const char* what;
        Behaviour behaviour;
        HandOver expected;
        int callbacks;
    } cases[] = {
        {"an instance that takes both", {}, HandOver::Given, 1},
        {"nobody", {false}, HandOver::NoInstance, 0},
        {"an instance without Activate", {true, false}, HandOver::Given, 1},
        {"an instance that fails the callback", {true, true, false, true}, HandOver::Given, 1},
        {"an instance that ends after Activate", {true, true, true}, HandOver::NoInstance, 0},
    };
    for (const auto& c : cases) {
        Bus bus;
        ASSERT_TRUE(bus.ready()) << c.what;
        bus.start(c.behaviour);
        EXPECT_EQ(bus.hand_over(), c.expected) << c.what;
        EXPECT_EQ(bus.callbacks(), c.callbacks) << c.what;
    }
}

}  // namespace
