/*
 * Assembles a configuration record in one pass from constants, embedded resources and a service
 * host name. The host goes into the frontend URL and, through build_allow_table, into the origins
 * of the remote grants. Each step that can fail returns its error at once, so a caller gets either
 * a complete record or none.
 */
#include "config/configuration_record.h"

#include <gio/gio.h>

#include "config/embedded_resources.h"
#include "config/service_host.h"

namespace config {
namespace {

// Fields not set here keep the WindowEntry defaults, so the window is visible and resizable and
// has no maximum size.
WindowEntry main_window_entry() {
    WindowEntry entry;
    entry.label = "main";
    entry.create = true;
    entry.url = "index.html";
    entry.title = "Dorrant";
    entry.width = 1280;
    entry.height = 820;
    entry.min_width = 900;
    entry.min_height = 600;
    entry.center = true;
    // Without a system title bar, the page drags, minimises, maximises and closes the window
    // through the commands in kGrantedWindowCommands.
    entry.decorations = false;
    entry.background_color = Rgba{5, 150, 105, 255};
    entry.user_agent = kUserAgent;
    entry.drag_drop_enabled = true;
    entry.zoom_hotkeys_enabled = false;
    return entry;
}

// One script that cannot be found fails the whole list, and with it the record. The order of the
// names is the order of the result.
util::Result<std::vector<PageScript>> page_scripts() {
    std::vector<PageScript> scripts;
    for (const char* name : {"page_api.js", "window_state_api.js"}) {
        auto source = embedded_script(name);
        if (!source) return source.error();
        scripts.push_back(PageScript{name, std::move(source).value()});
    }
    return scripts;
}

}  // namespace

util::Result<std::shared_ptr<const ConfigurationRecord>> build_configuration_record_for_host(
    const std::string& service_host, AssetSet assets) {
    // The host is pasted unescaped into the URL and the grant origins below, so this check has to
    // come before both.
    if (!is_valid_host_name(service_host))
        return util::Error{"invalid service host \"" + service_host + "\""};

    auto record = std::make_shared<ConfigurationRecord>();
    // 1. identity
    record->product_name = "Dorrant";
    record->main_binary_name = "Dorrant";
    record->version = "1.0.0";
    record->identifier = kApplicationIdentifier;
    // 2. the window entry, 3. the app section
    record->app.windows.push_back(main_window_entry());
    record->app.with_global_api = true;
    record->app.enable_gtk_app_id = false;
    auto scripts = page_scripts();
    if (!scripts) return scripts.error();
    record->page_scripts = std::move(scripts).value();
    // 4. the frontend location
    auto frontend = parse_url("https://www." + service_host + "/?app=reseller");
    if (!frontend) return util::Error{"invalid frontend location: " + frontend.error().description};
    record->frontend_location = std::move(frontend).value();
    // 5. bundle metadata and plug-in settings
    record->bundle.icons = {"icons-reseller/32x32.png", "icons-reseller/128x128.png",
                            "icons-reseller/128x128@2x.png", "icons-reseller/icon.ico"};
    // A new record starts with an empty map; the call spells out that no plug-in has settings.
    record->plugin_settings.clear();
    // 6. package information
    auto version = parse_semver(record->version);
    if (!version) return util::Error{"invalid version: " + version.error().description};
    record->package = PackageInfo{record->product_name, *version, "Brelvane LLC",
                                  "Plexo - Social Media AI (Brelvane)", "plexo-desktop"};
    auto icon = embedded_default_icon();
    if (!icon) return icon.error();
    // embedded_default_icon has already checked the size, so this is exactly 32 * 32 * 4 = 4096
    // bytes.
    record->default_icon.rgba = std::move(icon).value();
    record->assets = std::move(assets);
    // 7. the permission catalogue and the policy tables
    auto allow = build_allow_table(service_host);
    if (!allow) return allow.error();
    // The deny table is empty, so access rests on the allow table alone. The catalogue is passed
    // along but grants nothing.
    record->policy = std::make_shared<const PermissionPolicy>(
        std::move(allow).value(), GrantTable{}, build_permission_catalogue());
    // The record is writable up to here; the conversion to a pointer to const is what makes it
    // read-only for its holders.
    return std::shared_ptr<const ConfigurationRecord>(std::move(record));
}

util::Result<std::shared_ptr<const ConfigurationRecord>> build_configuration_record(
    AssetSet assets) {
    return build_configuration_record_for_host(kServiceHost, std::move(assets));
}

}  // namespace config
