/*
 * Expands a constant table of command lists into a map from plug-in key to its permissions, and
 * says which window commands are granted. build_permission_catalogue walks kKeys and makes an
 * allow and a deny permission for each command, while the default sets are copied as they were
 * written by hand. The "core:window" row draws its commands from kWindowCommands, the same table
 * that the two lookups at the end filter by their granted flag. Nothing is cached, so each call to
 * build the catalogue returns a fresh copy owned by the caller.
 */
#include "config/permission_catalogue.h"

#include <algorithm>

namespace config {
namespace {

// One row of kKeys, the raw form from which a PluginPermissions entry is made.
struct KeyData {
    const char* key;
    // Names as commands are called, with underscores. They are views, so the text must outlive the
    // table; string literals do.
    std::vector<std::string_view> commands;
    // Identifiers, already hyphenated, or "key:default" references in the "core" row, which has no
    // commands of its own and so ends up with an empty permissions map.
    std::vector<std::string> default_set;
};

// Takes each command in the table, granted or not: "destroy" gets its allow and deny permissions
// although no page is granted it. It runs while kKeys is being initialised at start-up, which
// works because kWindowCommands is constexpr and needs no initialisation at run time.
std::vector<std::string_view> window_command_names() {
    std::vector<std::string_view> names;
    for (const WindowCommand& command : kWindowCommands) names.push_back(command.name);
    return names;
}

// The command lists and default sets, as data.
const KeyData kKeys[] = {
    {"core",
     {},
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
      "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
      "core:tray:default"}},
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
      "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
      "set_app_theme", "set_dock_visibility", "supports_multiple_windows", kShellVersionCommand,
      "version"},
     {"allow-version", "allow-name", "allow-casement-version", "allow-identifier",
      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
      "allow-supports-multiple-windows"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
      "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default",
      "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text",
      "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
      "allow-is-checked", "allow-set-checked", "allow-set-icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
      "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
    {"core:resources", {"close"}, {"allow-close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
      "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
      "allow-set-icon-as-template", "allow-set-icon-with-as-template",
      "allow-set-show-menu-on-left-click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
      "set_webview_background_color", "set_webview_focus", "set_webview_position",
      "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide",
      "webview_position", "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
      "allow-internal-toggle-devtools"}},
    {"core:window",
     window_command_names(),
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
      "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen",
      "allow-is-minimized", "allow-is-maximized", "allow-is-focused", "allow-is-decorated",
      "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable",
      "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor",
      "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
      "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
      "allow-scene-identifier", "allow-internal-toggle-maximize"}},
    {"window-state",
     {"filename", "restore_state", "save_window_state"},
     {"allow-filename", "allow-restore-state", "allow-save-window-state"}},
};

// Replaces each underscore and nothing else, so "set_icon_as_template" becomes
// "set-icon-as-template". The default sets must be spelt by the same rule to name a permission
// made here.
std::string hyphenated(std::string_view name) {
    std::string command(name);
    std::replace(command.begin(), command.end(), '_', '-');
    return command;
}

}  // namespace

// kKeys is filled during static initialisation, so a static initialiser in another source file
// must not rely on calling this.
PermissionCatalogue build_permission_catalogue() {
    PermissionCatalogue catalogue;
    for (const KeyData& key : kKeys) {
        // Creates the entry on first use. The keys in kKeys are distinct; were one repeated, the
        // later row would replace the default set but add to the permissions.
        PluginPermissions& entry = catalogue[key.key];
        entry.default_set.identifier = "default";
        // Copied without a check against the commands, so a renamed command needs its default
        // identifier changed by hand too, "allow-casement-version" included.
        entry.default_set.permissions.assign(key.default_set.begin(), key.default_set.end());
        for (std::string_view name : key.commands) {
            // The permission's command lists keep the underscores and only the identifier is
            // hyphenated: "remove_at" gives "allow-remove-at", which allows "remove_at".
            std::string command(name);
            std::string stem = hyphenated(name);
            // emplace keeps an existing entry, so a command listed twice in a row would change
            // nothing the second time.
            entry.permissions.emplace("allow-" + stem,
                                      Permission{"allow-" + stem, {command}, {}});
            entry.permissions.emplace("deny-" + stem, Permission{"deny-" + stem, {}, {command}});
        }
    }
    return catalogue;
}

// Bare names without a "plugin:window|" prefix. The views point at literals in the table, so they
// stay valid after the call.
std::vector<std::string_view> granted_window_commands() {
    std::vector<std::string_view> names;
    for (const WindowCommand& command : kWindowCommands)
        if (command.granted) names.push_back(command.name);
    return names;
}

// Exact and case-sensitive, on the bare name. "toggle_maximize" is granted, but "maximize" is
// listed without the flag and gives false, as does a name that is not in the table.
bool is_granted_window_command(std::string_view name) {
    for (const WindowCommand& command : kWindowCommands)
        if (command.granted && command.name == name) return true;
    return false;
}

}  // namespace config
