#include "single_instance/single_instance_plugin.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "shell/app.h"
#include "single_instance/launch_token.h"
#include "util/glib_holders.h"
#include "util/guarded.h"
#include "util/session_bus_address.h"
#include "util/startup_trace.h"
#include "util/utf8.h"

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

constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kReplyPrimaryOwner = 1;
constexpr guint32 kReplyExists = 3;

enum class NameOutcome { Obtained, Taken, Failed };

NameOutcome request_name(GDBusConnection* connection, const std::string& name) {
    util::GErrorSlot error;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out());
    if (!reply) return NameOutcome::Failed;
    guint32 code = 0;
    g_variant_get(reply, "(u)", &code);
    g_variant_unref(reply);
    if (code == kReplyPrimaryOwner) return NameOutcome::Obtained;
    if (code == kReplyExists) return NameOutcome::Taken;
    return NameOutcome::Failed;
}

util::GObjectPtr<GDBusConnection> connect_to_session_bus() {
    std::string address = util::session_bus_address();
    if (!g_dbus_is_supported_address(address.c_str(), nullptr)) return {};
    util::GErrorSlot error;
    return util::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
}

}  // namespace

std::vector<std::string> own_argument_vector() {
    std::vector<std::string> argv;
    char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return argv;
    for (gsize start = 0; start < length;) {
        std::string argument(contents + start);
        start += argument.size() + 1;
        // D-Bus strings must be UTF-8; an argument that is not is sent repaired.
        argv.push_back(util::valid_utf8(argument));
    }
    g_free(contents);
    return argv;
}

std::string own_working_directory() {
    // Not g_get_current_dir(): it falls back to "/" when the directory is unreadable.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return "";
    std::string text = cwd;
    std::free(cwd);
    return g_utf8_validate(text.c_str(), -1, nullptr) ? text : "";
}

// The bus object of the first instance, served from a thread of its own so
// that hand-offs are answered even while the main thread is busy.
struct SingleInstancePlugin::Service {
    util::GObjectPtr<GDBusConnection> connection;
    GMainContext* context = g_main_context_new();  // owned
    GMainLoop* loop = g_main_loop_new(context, FALSE);  // owned
    std::thread thread;
    guint registrations[2] = {0, 0};
    HandOffCallback* callback = nullptr;
    shell::App* app = nullptr;
    // Service thread only.
    PendingToken pending;

    ~Service() {
        if (thread.joinable()) {
            g_main_context_invoke(context, [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            }, loop);
            thread.join();
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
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
            GVariant* platform = g_variant_get_child_value(parameters, 0);
            service->pending.remember(sender ? sender : "", token_from_platform_data(platform));
            g_variant_unref(platform);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        if (g_strcmp0(method, kMethod) != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation,
                                                       "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "no such method");
            return;
        }
        const char** strv = nullptr;
        const char* cwd = nullptr;
        g_variant_get(parameters, "(^a&s&s)", &strv, &cwd);
        std::vector<std::string> argv;
        for (const char** s = strv; s && *s; ++s) argv.emplace_back(*s);
        g_free(strv);
        const shell::ActivationToken token = service->pending.take(sender ? sender : "");
        (*service->callback)(*service->app, argv, cwd ? cwd : "", token);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Registers the object in this service's own context, then runs it there.
    // The thread touches nothing of the caller's once it has reported back.
    bool start() {
        util::GErrorSlot parse_error;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, parse_error.out());
        if (!node) return false;
        std::promise<bool> registered;
        std::future<bool> outcome = registered.get_future();
        thread = std::thread([this, node, registered = std::move(registered)]() mutable {
            static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
            g_main_context_push_thread_default(context);
            bool ok = true;
            for (int i = 0; i < 2; ++i) {
                registrations[i] = g_dbus_connection_register_object(
                    connection.get(), names.object_path.c_str(), node->interfaces[i], &vtable,
                    this, nullptr, nullptr);
                ok = ok && registrations[i] != 0;
            }
            g_dbus_node_info_unref(node);
            registered.set_value(ok);
            if (ok) g_main_loop_run(loop);
            for (guint registration : registrations)
                if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
            g_main_context_pop_thread_default(context);
        });
        return outcome.get();
    }

    BusNames names;
};

SingleInstancePlugin::SingleInstancePlugin(HandOffCallback callback)
    : callback_(std::move(callback)), launch_token_(take_launch_token()) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

util::Result<void> SingleInstancePlugin::initialize(shell::App& app) {
    const BusNames names = derive_bus_names(app.config().identifier);
    bus_name_ = names.bus_name;
    if (!g_dbus_is_name(names.bus_name.c_str()) || !g_variant_is_object_path(names.object_path.c_str()))
        return util::success();  // cannot guard with these names: run unguarded

    auto connection = connect_to_session_bus();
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

    // A second instance: hand over to the first and end.
    service.reset();
    if (auto plain = connect_to_session_bus()) {
        // The token first, so that the running instance can present its
        // window with it; a peer without Activate answers with an error.
        GVariant* activated = g_dbus_connection_call_sync(
            plain.get(), names.bus_name.c_str(), names.object_path.c_str(), kApplicationInterface,
            kActivateMethod, g_variant_new("(@a{sv})", platform_data(launch_token_)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kHandOffTimeoutMs, nullptr, nullptr);
        if (activated) g_variant_unref(activated);
        std::vector<std::string> argv = own_argument_vector();
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const auto& argument : argv) g_variant_builder_add(&builder, "s", argument.c_str());
        std::string cwd = own_working_directory();
        GVariant* reply = g_dbus_connection_call_sync(
            plain.get(), names.bus_name.c_str(), names.object_path.c_str(), kInterface, kMethod,
            g_variant_new("(ass)", &builder, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
            kHandOffTimeoutMs, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        g_dbus_connection_flush_sync(plain.get(), nullptr, nullptr);
        util::trace_stage("handed-over");
    }
    app.pre_exit_cleanup();
    std::_Exit(0);
}

void SingleInstancePlugin::on_exit(shell::App&) {
    if (!service_) return;
    GVariant* reply = g_dbus_connection_call_sync(
        service_->connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    service_.reset();
}

}  // namespace single_instance
