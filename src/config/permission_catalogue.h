#pragma once
// Every permission that the shell and its plug-ins define. Generated from the
// command lists: each command C yields "allow-C" and "deny-C" (with "_" as "-").
// Kept with the policy for completeness; no decision reads it. The window
// commands' list is the one table of them, which decisions do read.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// A window command that a page may name.
struct WindowCommand {
    std::string_view name;
    bool granted = false;  // the service's pages may run it
};
inline constexpr bool kGranted = true;

// The one list of window commands. The "core:window" permissions are made
// from it, the allow table and the "window" plug-in take its granted ones
// (what a custom title bar needs), and the page script's WINDOW_COMMANDS and
// title-bar methods must say the same (a unit test reads the script).
inline constexpr WindowCommand kWindowCommands[] = {
    {"activity_name"}, {"available_monitors"}, {"center"}, {"close", kGranted}, {"create"},
    {"current_monitor"}, {"cursor_position"}, {"destroy"}, {"get_all_windows"}, {"hide", kGranted},
    {"inner_position"}, {"inner_size"}, {"internal_toggle_maximize"}, {"is_always_on_top"},
    {"is_closable"}, {"is_decorated"}, {"is_enabled"}, {"is_focused"}, {"is_fullscreen"},
    {"is_maximizable"}, {"is_maximized", kGranted}, {"is_minimizable"}, {"is_minimized"},
    {"is_resizable"}, {"is_visible"}, {"maximize"}, {"minimize", kGranted}, {"monitor_from_point"},
    {"outer_position"}, {"outer_size"}, {"primary_monitor"}, {"request_user_attention"},
    {"scale_factor"}, {"scene_identifier"}, {"set_always_on_bottom"}, {"set_always_on_top"},
    {"set_background_color"}, {"set_badge_count"}, {"set_badge_label"}, {"set_closable"},
    {"set_content_protected"}, {"set_cursor_grab"}, {"set_cursor_icon"}, {"set_cursor_position"},
    {"set_cursor_visible"}, {"set_decorations"}, {"set_effects"}, {"set_enabled"}, {"set_focus"},
    {"set_focusable"}, {"set_fullscreen"}, {"set_icon"}, {"set_ignore_cursor_events"},
    {"set_max_size"}, {"set_maximizable"}, {"set_min_size"}, {"set_minimizable"},
    {"set_overlay_icon"}, {"set_position"}, {"set_progress_bar"}, {"set_resizable"}, {"set_shadow"},
    {"set_simple_fullscreen"}, {"set_size"}, {"set_size_constraints"}, {"set_skip_taskbar"},
    {"set_theme"}, {"set_title"}, {"set_title_bar_style"}, {"set_visible_on_all_workspaces"},
    {"show"}, {"start_dragging", kGranted}, {"start_resize_dragging"}, {"theme"}, {"title"},
    {"toggle_maximize", kGranted}, {"unmaximize"}, {"unminimize"},
};

// The granted commands' names, in the table's order.
std::vector<std::string_view> granted_window_commands();
bool is_granted_window_command(std::string_view command);

struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
};

struct PermissionSet {
    std::string identifier;   // always "default"
    std::string description;  // always empty
    std::vector<std::string> permissions;
};

struct PluginPermissions {
    PermissionSet default_set;
    std::map<std::string, Permission> permissions;
};

using PermissionCatalogue = std::map<std::string, PluginPermissions>;

PermissionCatalogue build_permission_catalogue();

// The command name of the core:app command that reports the shell's version.
inline constexpr const char* kShellVersionCommand = "casement_version";

}  // namespace config
