#include "single_instance/single_instance_plugin.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "shell/app/app.h"
#include "hand_over/launch_token.h"
#include "util/glib_holders.h"
#include "util/session_bus.h"
#include "util/guarded.h"
#include "util/startup_trace.h"
#include "util/utf8.h"
#include "util/owned.h"

namespace single_instance {
namespace {

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg name='argv' type='as' direction='in'/>"
    "      <arg name='cwd' type='s' direction='in'/>"
    "    </method>"
    "  </interface>"
    "  <interface name='org.freedesktop.Application'>"
    "    <method name='Activate'>"
    "      <arg name='platform_data' type='a{sv}' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// RequestName's replies, as the D-Bus protocol numbers them; GIO names
// the flags but not these.
constexpr guint32 kRequestNameReplyPrimaryOwner = 1;
constexpr guint32 kRequestNameReplyExists = 3;

enum class NameOutcome { Obtained, Taken, Failed };

// Not g_bus_own_name(): its name-lost callback does not tell a taken name from
// a failed request, and the start-up check must block until it knows which.
NameOutcome request_name(GDBusConnection* connection, const std::string& name) {
    util::GErrorSlot error;
    // Only "do not queue": no one may take the name over, and a launch never waits for it.
    util::GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName",
        g_variant_new("(su)", name.c_str(), guint32(G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE)),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!reply) return NameOutcome::Failed;
    guint32 code = 0;
    g_variant_get(reply.get(), "(u)", &code);
    if (code == kRequestNameReplyPrimaryOwner) return NameOutcome::Obtained;
    if (code == kRequestNameReplyExists) return NameOutcome::Taken;
    return NameOutcome::Failed;
}

}  // namespace

// The bus object of the first instance, served from a thread of its own so
// that hand-offs are answered even while the main thread is busy.
struct SingleInstancePlugin::Service {
    util::GObjectPtr<GDBusConnection> connection;
    util::Owned<GMainContext, g_main_context_unref> context{g_main_context_new()};
    util::Owned<GMainLoop, g_main_loop_unref> loop{g_main_loop_new(context.get(), FALSE)};
    std::thread thread;
    guint registrations[2] = {0, 0};
    HandOffCallback* callback = nullptr;
    shell::App* app = nullptr;
    // Service thread only.
    PendingToken pending;

    ~Service() {
        if (thread.joinable()) {
            g_main_context_invoke(context.get(), [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, loop.get());
            thread.join();
        }
    }

    static void on_method_call(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer data) {
        // Every path below answers last, so a failure has not answered yet.
        if (!util::run_guarded("a hand-off call", [&] {
                answer_method_call(method, parameters, invocation, static_cast<Service*>(data));
            }))
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                       "the hand-off failed");
    }

    static void answer_method_call(const char* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, Service* service) {
        // GDBus has already checked the signature against the introspection data.
        const char* sender = g_dbus_method_invocation_get_sender(invocation);
        if (g_strcmp0(method, kActivateMethod) == 0) {
            util::GVariantPtr platform(g_variant_get_child_value(parameters, 0));
            service->pending.remember(sender ? sender : "", token_from_platform_data(platform.get()));
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        if (g_strcmp0(method, kMethod) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation,
                                                       "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "no such method");
            return;
        }
        const char** borrowed = nullptr;  // the array is ours, its strings the parameters'
        const char* cwd = nullptr;
        g_variant_get(parameters, "(^a&s&s)", &borrowed, &cwd);
        const util::GFreePtr<const char*> strv(borrowed);
        std::vector<std::string> argv;
        for (const char** s = strv.get(); s && *s; ++s) argv.emplace_back(*s);
        const shell::ActivationToken token = service->pending.take(sender ? sender : "");
        (*service->callback)(*service->app, argv, cwd ? cwd : "", token);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Registers the object in this service's own context, then runs it there.
    // The thread touches nothing of the caller's once it has reported back.
    bool start() {
        util::GErrorSlot parse_error;
        // The thread uses it only before it reports back, which this waits for.
        const util::Owned<GDBusNodeInfo, g_dbus_node_info_unref> held_node(
            g_dbus_node_info_new_for_xml(kIntrospection, parse_error.out()));
        if (!held_node) return false;
        GDBusNodeInfo* node = held_node.get();
        std::promise<bool> registered;
        std::future<bool> outcome = registered.get_future();
        thread = std::thread([this, node, registered = std::move(registered)]() mutable {
            static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
            g_main_context_push_thread_default(context.get());
            bool ok = true;
            for (int i = 0; i < 2; ++i) {
                registrations[i] = g_dbus_connection_register_object(
                    connection.get(), names.object_path.c_str(), node->interfaces[i], &vtable,
                    this, nullptr, nullptr);
                ok = ok && registrations[i] != 0;
            }
            registered.set_value(ok);
            if (ok) g_main_loop_run(loop.get());
            for (guint registration : registrations)
                if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
            g_main_context_pop_thread_default(context.get());
        });
        return outcome.get();
    }

    BusNames names;
};

SingleInstancePlugin::SingleInstancePlugin(HandOffCallback callback, std::vector<std::string> argv)
    : callback_(std::move(callback)), argv_(std::move(argv)), launch_token_(take_launch_token()) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

util::Result<void> SingleInstancePlugin::initialize(shell::App& app) {
    const BusNames names = derive_bus_names(app.config().identifier);
    bus_name_ = names.bus_name;
    if (!g_dbus_is_name(names.bus_name.c_str()) || !g_variant_is_object_path(names.object_path.c_str()))
        return util::success();  // cannot guard with these names: run unguarded

    auto connection = util::GObjectPtr<GDBusConnection>::ref(util::session_bus());
    if (!connection) return util::success();  // no bus: unguarded, silently

    auto service = std::make_unique<Service>();
    service->connection = connection;
    service->names = names;
    service->callback = &callback_;
    service->app = &app;
    // Serve the object before asking for the name, so that no call finds the
    // name owned but nothing behind it.
    if (!service->start()) return util::success();

    switch (request_name(connection.get(), names.bus_name)) {
        case NameOutcome::Obtained:
            service_ = std::move(service);
            return util::success();
        case NameOutcome::Failed:
            return util::success();
        case NameOutcome::Taken:
            break;
    }

    // A second instance: hand over to the first and end. The connection
    // owns no name, so it serves as the plain connection of the hand-off.
    service.reset();
    (void)hand_over(connection.get(), names, launch_token_, argv_, own_working_directory());
    g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
    util::trace_stage("handed-over");
    app.pre_exit_cleanup();
    std::_Exit(0);
}

void SingleInstancePlugin::on_exit(shell::App&) {
    if (!service_) return;
    util::GVariantPtr reply(g_dbus_connection_call_sync(
        service_->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr));
    service_.reset();
}

}  // namespace single_instance
