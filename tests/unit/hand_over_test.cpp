#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cstring>
#include <string>
#include <thread>

#include "hand_over/hand_over.h"
#include "hand_over/launch_token.h"
#include "util/glib_holders.h"
#include "util/owned.h"

#include "main_loop_fixture.h"
#include "private_bus.h"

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
    Bus() : launch_(daemon_.connect()), instance_(daemon_.connect()) {}
    bool ready() const { return launch_ && instance_; }
    ~Bus() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        for (guint id : {registration_, activate_registration_})
            if (id) g_dbus_connection_unregister_object(instance_.get(), id);
        launch_.reset();
        instance_.reset();
        daemon_.stop();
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
        // The instance's objects answer on its thread's loop, so they are
        // registered there, on that loop's context; the name is asked for
        // once they are.
        std::promise<void> registered;
        thread_ = std::thread([this, &registered] {
            testing_support::MainLoop loop;
            register_objects();
            registered.set_value();
            EXPECT_TRUE(loop.run_until([this] { return stop_.load(); }, std::chrono::seconds(60)));
        });
        registered.get_future().wait();
        name_call("RequestName");
    }
    void register_objects() {
        util::GErrorSlot error;
        static const GDBusInterfaceVTable vtable{&Bus::method_call, nullptr, nullptr, {}};
        for (int i = 0; i < 2; ++i) {
            if (i == 0 && !behaviour_.has_activate) continue;
            const guint id = g_dbus_connection_register_object(
                instance_.get(), names_.object_path.c_str(), node_->interfaces[i], &vtable, this,
                nullptr, error.out());
            EXPECT_NE(id, 0u) << error.message();
            if (i == 1) registration_ = id;
            else activate_registration_ = id;
        }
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
    testing_support::PrivateBus daemon_;
    util::GObjectPtr<GDBusConnection> launch_, instance_;
    util::Owned<GDBusNodeInfo, g_dbus_node_info_unref> node_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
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
