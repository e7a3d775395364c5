/*
 * Builds the main window from a real configuration record, attaches its web view, and reads back
 * what the engine was told. Settings with a getter are read from the view; pre-edit goes through a
 * replacement of the engine's setter, which fills a map that the test reads afterwards. Setup runs
 * in order: GTK, main thread, record, web context, transports, window, then view.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <dlfcn.h>

#include <filesystem>
#include <map>

#include "config/configuration_record.h"
#include "fake_bridge_directory.h"
#include "shell/app/gtk/window_factory.h"
#include "shell/bridge/gtk/transports.h"
#include "shell/page/gtk/web_context.h"
#include "shell/threads/main_thread.h"

namespace {

// The engine offers no getter for the pre-edit setting: the test program
// takes the setter's place (below) and remembers what each context was told.
std::map<WebKitInputMethodContext*, bool> preedit_enabled;

}  // namespace

// C linkage keeps the name unmangled; otherwise the symbol would not match the library's and calls
// would go past this recorder.
extern "C" void webkit_input_method_context_set_enable_preedit(WebKitInputMethodContext* context,
                                                               gboolean enabled) {
    using Setter = void (*)(WebKitInputMethodContext*, gboolean);
    // RTLD_NEXT looks past this program's own definition to the library's. A default lookup could
    // find this function again and recurse without end. Being static, the pointer is looked up
    // once.
    static const Setter real = reinterpret_cast<Setter>(
        dlsym(RTLD_NEXT, "webkit_input_method_context_set_enable_preedit"));
    preedit_enabled[context] = enabled;
    real(context, enabled);
}

namespace {

// Needs a display: the end-to-end suite runs it under its X server. The main
// window as the program creates it, from the record's window entry.
TEST(DisplayWebView, TheMainWindowsViewIsConfiguredAsTheRecordSays) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    shell::main_thread::start();
    auto record = config::build_configuration_record_for_host("plexo.example", {});
    ASSERT_TRUE(record.ok());
    // mkdtemp overwrites the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/web-view-test.XXXXXX";
    const std::string data = mkdtemp(pattern);
    auto context = shell::create_web_context(data, false);
    ASSERT_TRUE(context.ok());

    testing_support::FakeBridgeDirectory directory;
    shell::RequestHandler requests(*record, "k3y", directory);
    shell::Transports transports(requests, directory);
    transports.attach_context(context->get());
    shell::WindowEnvironment environment{**record, context->get(), transports,
                                         {}, "k3y", false, shell::Acceleration::Never,
                                         [](const std::string&) {},
                                         [](const std::string&, const std::string&) { return true; }};
    shell::WindowRegistry registry;
    auto window = shell::create_window_from_entry((*record)->app.windows.at(0), environment, registry);
    ASSERT_TRUE(window.ok()) << window.error().description;
    EXPECT_EQ((*window)->webview, nullptr) << "the window comes first, its web view after";
    auto attached = shell::attach_web_view((*record)->app.windows.at(0), environment, **window);
    ASSERT_TRUE(attached.ok()) << attached.error().description;
    WebKitWebView* view = (*window)->webview;
    ASSERT_NE(view, nullptr);

    WebKitInputMethodContext* input = webkit_web_view_get_input_method_context(view);
    ASSERT_NE(input, nullptr);
    // The count comes before the lookup below because operator[] inserts false for an absent
    // context, which would let the next check pass though nothing was set.
    ASSERT_EQ(preedit_enabled.count(input), 1u) << "pre-edit was never set";
    EXPECT_FALSE(preedit_enabled[input]);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    const struct {
        const char* name;
        bool value;
        bool expected;
    } flags[] = {
        {"javascript", bool(webkit_settings_get_enable_javascript(settings)), true},
        {"webgl", bool(webkit_settings_get_enable_webgl(settings)), true},
        {"page cache", bool(webkit_settings_get_enable_page_cache(settings)), true},
        {"navigation gestures",
         bool(webkit_settings_get_enable_back_forward_navigation_gestures(settings)), false},
        {"developer extras", bool(webkit_settings_get_enable_developer_extras(settings)), false},
    };
    for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;
    EXPECT_EQ(std::string(webkit_settings_get_user_agent(settings)), *(*record)->app.windows.at(0).user_agent);

    // The window goes before the directory its web context was given is deleted. `view`, `input`
    // and `settings` are borrowed pointers, so they must not be used after this.
    window->reset();
    std::filesystem::remove_all(data);
}

}  // namespace
