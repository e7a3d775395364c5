// The application's web context: made once the windows are on screen, with
// what belongs to it before the first web view (downloads, spell checking,
// the bridge's schemes, remote automation), and the memory start-up freed
// given back after the first page.
#include "shell/app/app.h"

#include <malloc.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app/gtk/app_internals.h"
#include "shell/downloads/gtk/downloads.h"
#include "shell/page/gtk/web_context.h"
#include "shell/spelling/gtk/spelling.h"
#include "util/startup_trace.h"
#include "util/owned.h"

namespace shell {

namespace {

// Tags the one-shot trim handler, so that it can remove itself.
char trim_tag;

using ApplicationInfo = util::Owned<WebKitApplicationInfo, webkit_application_info_unref>;

}  // namespace

util::Result<void> App::create_web_context() {
    Internals& in = *internals_;
    util::trace_child_processes();
    auto context = shell::create_web_context(in.web_data_dir, in.automation);
    if (!context) return context.error();
    in.web_context = std::move(context).value();
    // Before the first web view: downloads and spell checking are the context's.
    attach_downloads(in.web_context.get());
    configure_spelling(in.web_context.get());
    util::trace_stage("web-context");
    in.transports->attach_context(in.web_context.get());
    in.environment->web_context = in.web_context.get();

    if (in.automation) {
        g_signal_connect(in.web_context.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, App* app) {
                             const ApplicationInfo info(webkit_application_info_new());
                             webkit_application_info_set_name(info.get(), "dorrant");
                             const auto& v = app->record_->package.version;
                             webkit_application_info_set_version(info.get(), v.major, v.minor, v.patch);
                             webkit_automation_session_set_application_info(session, info.get());
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, App* app) -> WebKitWebView* {
                                                  // The session drives the main web view; it never gets a second one.
                                                  Internals& in = *app->internals_;
                                                  if (in.automation_view_handed_out) return nullptr;
                                                  ShellWindow* main = in.registry.find("main");
                                                  if (!main || !main->webview) return nullptr;
                                                  in.automation_view_handed_out = true;
                                                  return main->webview;
                                              }),
                                              app);
                         }),
                         this);
    }
    return util::success();
}

void trim_memory_after_first_load(WebKitWebView* view) {
    // What start-up freed (the record's parse, the scripts, WebKit's own
    // set-up) goes back to the system once the first page has loaded.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         malloc_trim(0);
                         g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0,
                                                              nullptr, nullptr, &trim_tag);
                     }),
                     &trim_tag);
}

}  // namespace shell
