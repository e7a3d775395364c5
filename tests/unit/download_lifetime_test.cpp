/*
 * Starts a download from a local server, releases the web context while it runs, then cancels it,
 * so that its failure and end come after the context has gone. Waits turn the main loop for up to
 * 30 seconds each, and weak references show when the context and the download are really disposed
 * of.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "main_loop_fixture.h"
#include "shell/downloads/gtk/downloads.h"
#include "shell/page/gtk/web_context.h"
#include "util/glib_holders.h"

namespace {

// A GWeakNotify: GLib calls it while the object is being disposed of, so it leaves the object
// alone and only sets the bool it was registered with.
void set_flag(gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }

// The engine keeps a running download after its context has gone: its late
// failure and its end find the context's downloads and notifications gone, and
// touch nothing of them (the sanitized build sees any use of freed memory).
TEST(DisplayDownloads, ADownloadThatOutlivesItsContextTouchesNothingOfIt) {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    testing_support::MainLoop loop(testing_support::MainLoop::Context::Global);
    const auto wait_until = [&loop](const std::function<bool()>& done) {
        return loop.run_until(done, std::chrono::seconds(30));
    };
    // A server that takes the connection and never answers: the download runs.
    auto server = util::GObjectPtr<GSocketService>::adopt(g_socket_service_new());
    util::GErrorSlot error;
    // The system picks a free port, so no fixed one can clash; 0 means failure.
    const guint16 port =
        g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(server.get()), nullptr, error.out());
    ASSERT_NE(port, 0) << error.message();
    std::vector<util::GObjectPtr<GSocketConnection>> connections;
    g_signal_connect(server.get(), "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
                         // The signal only lends the connection. Without a reference of the test's
                         // own it could be closed after the handler, and the download would end
                         // early.
                         static_cast<std::vector<util::GObjectPtr<GSocketConnection>>*>(data)->push_back(
                             util::GObjectPtr<GSocketConnection>::ref(connection));
                         return TRUE;
                     }),
                     &connections);
    g_socket_service_start(server.get());

    char pattern[] = "/tmp/download-lifetime-test.XXXXXX";
    const std::string data = mkdtemp(pattern);
    auto context = shell::create_web_context(data, false);
    ASSERT_TRUE(context.ok());
    util::GObjectPtr<WebKitWebContext> owned = std::move(*context);
    shell::attach_downloads(owned.get());
    const std::string uri = "http://127.0.0.1:" + std::to_string(port) + "/report.csv";
    auto download =
        util::GObjectPtr<WebKitDownload>::adopt(webkit_web_context_download_uri(owned.get(), uri.c_str()));
    ASSERT_TRUE(download);
    // A connection at the server shows the download is under way before the context is released.
    ASSERT_TRUE(wait_until([&] { return !connections.empty(); })) << "the download never asked";

    bool context_gone = false;
    // Registered before the reset, which drops only the test's reference; others may hold the
    // context a little longer, hence the wait.
    g_object_weak_ref(G_OBJECT(owned.get()), set_flag, &context_gone);
    owned.reset();
    ASSERT_TRUE(wait_until([&] { return context_gone; })) << "the context stayed";

    bool failed = false;
    // Swapped, so the flag's address arrives as the first argument and the signal's own arguments
    // can be left out.
    g_signal_connect_swapped(download.get(), "failed", G_CALLBACK(+[](bool* f) { *f = true; }), &failed);
    webkit_download_cancel(download.get());
    EXPECT_TRUE(wait_until([&] { return failed; })) << "the cancelled download never failed";
    bool download_gone = false;
    // Waiting for the download's disposal too keeps its last steps inside the test, where a late
    // use of the context's data would show.
    g_object_weak_ref(G_OBJECT(download.get()), set_flag, &download_gone);
    download.reset();
    EXPECT_TRUE(wait_until([&] { return download_gone; })) << "the download stayed";
    std::filesystem::remove_all(data);
}

}  // namespace
