// The transports as the engine holds them: what they registered with a web
// context and a content manager outlives them (the context outlives the
// application), and a request that comes later must find nothing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "config/configuration_record.h"
#include "fake_bridge_directory.h"
#include "main_loop_fixture.h"
#include "shell/bridge/gtk/transports.h"
#include "shell/page/gtk/web_context.h"
#include "shell/threads/main_thread.h"

namespace {

// Sends one request on each transport and puts both outcomes in the title.
constexpr const char* kLatePage = R"(<!doctype html><script>
const results = {};
const finish = () => {
  if ('scheme' in results && 'message' in results)
    document.title = JSON.stringify({scheme: results.scheme, message: results.message});
};
fetch('casement-ipc://localhost/plugin%3Awindow%7Cminimize',
      {method: 'POST', headers: {'Casement-Invoke-Key': 'k3y'}, body: '{}'})
  .then((r) => r.text(), () => 'failed').then((t) => { results.scheme = t; finish(); });
document.addEventListener('casement-ipc-reply', (e) => { results.message = e.detail; finish(); });
document.dispatchEvent(new CustomEvent('casement-ipc-request',
  {detail: '7\nk3y\n{"cmd":"plugin:window|minimize","payload":{}}'}));
</script>)";

// Needs a display: the end-to-end suite runs it under its X server.
TEST(DisplayTransports, RequestsThatComeAfterTheTransportsWentFindNothing) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    testing_support::MainLoop loop(testing_support::MainLoop::Context::Global);
    shell::main_thread::start();
    auto record = config::build_configuration_record_for_host("plexo.example", {});
    ASSERT_TRUE(record.ok());
    char pattern[] = "/tmp/transports-test.XXXXXX";
    const std::string data = mkdtemp(pattern);
    auto context = shell::create_web_context(data, false);
    ASSERT_TRUE(context.ok());
    auto manager = util::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    testing_support::FakeBridgeDirectory directory;
    directory.documents["main"].committed("https://www.plexo.example/");
    shell::RequestHandler requests(*record, "k3y", directory);
    {
        shell::Transports transports(requests, directory);
        transports.attach_context(context->get());
        ASSERT_TRUE(transports.attach_message_handler(manager.get(), "main").ok());
    }

    GtkWidget* window = gtk_offscreen_window_new();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context->get(),
                                              "user-content-manager", manager.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    webkit_web_view_load_html(view, kLatePage, "https://www.plexo.example/");

    auto title = [&] {
        const char* text = webkit_web_view_get_title(view);
        return std::string(text ? text : "");
    };
    EXPECT_TRUE(loop.run_until([&] { return !title().empty(); }, std::chrono::seconds(30)));
    // Neither request was left waiting; neither got an answer the page can read.
    EXPECT_EQ(title(), R"({"scheme":"failed","message":"7\n{\"none\":true}"})");

    gtk_widget_destroy(window);
    std::filesystem::remove_all(data);
}

}  // namespace
