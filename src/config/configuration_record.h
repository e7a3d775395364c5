/*
 * Plain data types nest from colours and window entries up to ConfigurationRecord, which the two
 * builders fill in and return. Many fields carry a default, so building code can write just what
 * differs. An optional field keeps "not set" apart from false, zero or empty text. The builders
 * hand out a shared pointer to const, so the holders share one record instead of copying it.
 */
#pragma once
// Every setting of the program, compiled in and read-only once built.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/permission_policy.h"
#include "config/semver.h"
#include "config/url.h"
#include "util/result.h"

namespace config {

// Brace initialisation depends on the member order: Rgba{5, 150, 105, 255} is an opaque green.
struct Rgba {
    uint8_t red, green, blue, alpha;
    // Compares alpha too, so the same colour at another opacity is not equal.
    bool operator==(const Rgba&) const = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct WindowEntry {
    // The label also decides access: build_allow_table grants its commands to the window label
    // "main", so an entry with another label gets nothing from that table.
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // application-relative page
    std::string title;
    // Unlike the limits below, these are not optional: an entry that sets no size carries 0 by 0.
    double width = 0, height = 0;
    // nullopt says that no limit was given, which a plain 0 could not tell from a limit of zero.
    std::optional<double> min_width, min_height, max_width, max_height;
    // main_window_entry leaves the position unset and asks for center instead.
    std::optional<double> x, y;
    bool center = false;
    bool decorations = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool visible = true, focus = true, focusable = true;
    bool fullscreen = false, maximized = false, transparent = false;
    bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
    bool skip_taskbar = false, content_protected = false;
    bool shadow = true;
    std::optional<std::string> theme;
    std::optional<Rgba> background_color;
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
    bool javascript_disabled = false;
    // Three states: unset, off and on. A plain bool would lose the first.
    std::optional<bool> devtools;
    std::optional<std::string> proxy_url, parent, data_directory, data_store_identifier;
    std::optional<bool> prevent_overflow, background_throttling;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::string scroll_bar_style = "default";
    bool allow_link_preview = true, general_autofill_enabled = true;
    bool hidden_title = false, accept_first_mouse = false, disable_input_accessory_view = false;
    bool browser_extensions_enabled = false, use_https_scheme = false;
    std::optional<std::string> traffic_light_position, tabbing_identifier, window_classname,
        window_effects, additional_browser_args, activity_name, created_by_activity_name,
        requested_by_scene_identifier;
};

enum class BridgePattern { Brownfield };

// build_configuration_record_for_host leaves this section at its defaults, so its record has no
// content policy, capabilities or extra headers. Filling capabilities would not change the allow
// table, which is built from the host and a fixed command list.
struct SecuritySection {
    std::optional<std::string> content_policy;
    std::optional<std::string> dev_content_policy;
    bool freeze_prototype = false;
    bool dangerous_disable_content_policy_modification = false;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    BridgePattern pattern = BridgePattern::Brownfield;
    std::vector<std::string> capabilities;
    std::map<std::string, std::string> extra_headers;
};

struct AppSection {
    std::vector<WindowEntry> windows;
    bool with_global_api = true;  // the page-side API object
    bool enable_gtk_app_id = false;
    bool macos_private_api = false;
    bool tray_icon = false;
    SecuritySection security;
};

// The two positions share y = 170 and lie 150 to either side of the middle of the 660 wide window:
// 330 - 150 = 180 and 330 + 150 = 480. A new width calls for new x values.
struct DiskImageLayout {
    int window_width = 660, window_height = 400;
    int app_x = 180, app_y = 170;
    int applications_x = 480, applications_y = 170;
};

struct BundleMetadata {
    std::vector<std::string> icons;
    std::optional<std::string> publisher, copyright, category, homepage, license,
        short_description, long_description;
    std::string minimum_macos_version = "10.13";
    std::string minimum_ios_version = "14.0";
    DiskImageLayout dmg;
};

// version is parsed from ConfigurationRecord::version, and the build fails if that text does not
// parse, so the two agree in a finished record.
struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// The pixels have no header, so their size is known only from these constants. The vector does not
// enforce it; embedded_default_icon does, with its own literal 32s, which must change together
// with these.
struct DefaultIcon {
    static constexpr int kWidth = 32, kHeight = 32;
    std::vector<uint8_t> rgba;  // row by row, 4 bytes a pixel
};

// The embedded front-end files. Empty here: the web application is remote.
using AssetSet = std::map<std::string, std::vector<uint8_t>>;

struct PageScript {
    std::string name;
    std::string source;
};

// The members are public and unguarded. A non-const record can be changed freely, so share it only
// through a pointer to const.
struct ConfigurationRecord {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    std::optional<Url> frontend_location;
    // The builder leaves this unset; it fills in only frontend_location.
    std::optional<Url> development_location;
    AppSection app;
    std::map<std::string, std::string> plugin_settings;
    BundleMetadata bundle;
    PackageInfo package;
    DefaultIcon default_icon;
    AssetSet assets;
    // The page-side API script and the window-state page script, in that order.
    std::vector<PageScript> page_scripts;
    // check_command_access returns pointers into this object, so code that keeps such pointers
    // must keep the policy alive as well.
    std::shared_ptr<const PermissionPolicy> policy;
};

inline constexpr const char* kApplicationIdentifier = "com.brelvane.reseller.desktop";
// The adjacent literals join without a separator, so the space at the end of the first one has to
// stay. The text is fixed and names Windows on whatever system the program runs.
inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36 BrelvaneApp/reseller BrelvaneDesktop/1.0";

// Builds the record for the compiled-in service host.
util::Result<std::shared_ptr<const ConfigurationRecord>> build_configuration_record(
    AssetSet assets);
// The same for a given host; fails when the host yields no valid URL or pattern.
util::Result<std::shared_ptr<const ConfigurationRecord>> build_configuration_record_for_host(
    const std::string& service_host, AssetSet assets);

}  // namespace config
