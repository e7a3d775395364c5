#include "shell/page/gtk/web_context.h"

#include "util/owned.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace shell {

namespace {
constexpr guint kWebProcessMemoryLimitMiB = 512;
}  // namespace

util::Result<util::GObjectPtr<WebKitWebContext>> create_web_context(const std::string& data_dir,
                                                                    bool automation) {
    if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
        return util::Error{"cannot create " + data_dir + ": " + std::strerror(errno)};

    auto manager = util::GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                        "base-cache-directory", data_dir.c_str(), nullptr));
    // A certificate that cannot be verified fails the load; no exception is ever made.
    webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    std::string cookies = data_dir + "/cookies";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);

    // The engine's default limit is the machine's memory up to 3 GiB, so a page
    // left open all day keeps every cache it ever filled. With 512 MiB the web
    // process starts giving back caches (decoded images, the back-forward cache,
    // unused JIT code) at a third of that, and harder at half; it is never killed.
    // Pages see only the cost of rebuilding what was dropped.
    const util::Owned<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free> pressure(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kWebProcessMemoryLimitMiB);
    auto context = util::GObjectPtr<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                     "memory-pressure-settings", pressure.get(), nullptr)));
    // Off by default in this API; must be set before the first web view.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    webkit_web_context_set_automation_allowed(context.get(), automation);
    return context;
}

}  // namespace shell
