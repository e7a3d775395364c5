#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "config/configuration_record.h"

namespace {

std::shared_ptr<const config::ConfigurationRecord> record_for(const std::string& host) {
    auto record = config::build_configuration_record_for_host(host, {});
    EXPECT_TRUE(record.ok()) << (record.ok() ? "" : record.error().description);
    return record.ok() ? record.value() : nullptr;
}

TEST(ConfigurationRecord, IdentityPackageAndBundle) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->product_name, "Dorrant");
    EXPECT_EQ(record->main_binary_name, "Dorrant");
    EXPECT_EQ(record->version, "1.0.0");
    EXPECT_EQ(record->identifier, "com.brelvane.reseller.desktop");
    EXPECT_FALSE(record->development_location.has_value());
    EXPECT_EQ(record->package.name, "Dorrant");
    EXPECT_EQ(record->package.version, (config::SemanticVersion{1, 0, 0, "", ""}));
    EXPECT_EQ(record->package.authors, "Brelvane LLC");
    EXPECT_EQ(record->package.description, "Plexo - Social Media AI (Brelvane)");
    EXPECT_EQ(record->package.package_name, "plexo-desktop");
    EXPECT_EQ(record->bundle.icons,
              (std::vector<std::string>{"icons-reseller/32x32.png", "icons-reseller/128x128.png",
                                        "icons-reseller/128x128@2x.png", "icons-reseller/icon.ico"}));
    EXPECT_EQ(record->bundle.minimum_macos_version, "10.13");
    EXPECT_EQ(record->bundle.dmg.window_width, 660);
    EXPECT_TRUE(record->plugin_settings.empty());
    EXPECT_TRUE(record->assets.empty());
}

TEST(ConfigurationRecord, FrontendLocationIsExactlyTheServiceUrl) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record && record->frontend_location);
    const config::Url& url = *record->frontend_location;
    EXPECT_EQ(url.serialize(), "https://www.plexo.example/?app=reseller");
    EXPECT_EQ(url.path, "/");
    EXPECT_EQ(url.query, "app=reseller");
    EXPECT_FALSE(url.fragment.has_value());
    EXPECT_FALSE(url.port.has_value());
}

TEST(ConfigurationRecord, TheOneWindowEntry) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record);
    ASSERT_EQ(record->app.windows.size(), 1u);
    const config::WindowEntry& entry = record->app.windows[0];
    EXPECT_EQ(entry.label, "main");
    EXPECT_TRUE(entry.create);
    EXPECT_EQ(entry.url, "index.html");
    EXPECT_EQ(entry.title, "Dorrant");
    EXPECT_EQ(entry.width, 1280);
    EXPECT_EQ(entry.height, 820);
    EXPECT_EQ(entry.min_width, 900);
    EXPECT_EQ(entry.min_height, 600);
    EXPECT_FALSE(entry.max_width || entry.max_height || entry.x || entry.y);
    EXPECT_TRUE(entry.center);
    EXPECT_FALSE(entry.decorations);
    EXPECT_TRUE(entry.resizable && entry.maximizable && entry.minimizable && entry.closable);
    EXPECT_TRUE(entry.visible && entry.focus && entry.focusable);
    EXPECT_FALSE(entry.fullscreen || entry.maximized || entry.transparent);
    EXPECT_FALSE(entry.always_on_top || entry.always_on_bottom || entry.skip_taskbar);
    EXPECT_TRUE(entry.shadow);
    EXPECT_FALSE(entry.theme.has_value());
    EXPECT_EQ(entry.background_color, (config::Rgba{5, 150, 105, 255}));
    EXPECT_EQ(entry.user_agent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/126.0.0.0 Safari/537.36 BrelvaneApp/reseller BrelvaneDesktop/1.0");
    EXPECT_TRUE(entry.drag_drop_enabled);
    EXPECT_FALSE(entry.zoom_hotkeys_enabled || entry.incognito || entry.javascript_disabled);
    EXPECT_FALSE(entry.devtools.has_value());
    EXPECT_EQ(entry.scroll_bar_style, "default");
    EXPECT_TRUE(entry.allow_link_preview && entry.general_autofill_enabled);
}

TEST(ConfigurationRecord, AppAndSecuritySections) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->app.with_global_api);
    EXPECT_FALSE(record->app.enable_gtk_app_id);
    EXPECT_FALSE(record->app.macos_private_api);
    EXPECT_FALSE(record->app.tray_icon);
    const auto& security = record->app.security;
    EXPECT_FALSE(security.content_policy || security.dev_content_policy);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.asset_protocol_enabled);
    EXPECT_TRUE(security.asset_protocol_scope.empty());
    EXPECT_TRUE(security.capabilities.empty());
    ASSERT_EQ(record->page_scripts.size(), 2u);
    EXPECT_NE(record->page_scripts[0].source.find("__CASEMENT__"), std::string::npos);
    EXPECT_NE(record->page_scripts[1].source.find("windowState"), std::string::npos);
    ASSERT_TRUE(record->policy);
}

TEST(ConfigurationRecord, DefaultIconIsTheSamePictureAsTheIconFile) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record);
    const auto& rgba = record->default_icon.rgba;
    ASSERT_EQ(rgba.size(), 32u * 32u * 4u);
    // An opaque square in the background green, with white drawing.
    EXPECT_EQ(rgba[0], 5);
    EXPECT_EQ(rgba[1], 150);
    EXPECT_EQ(rgba[2], 105);
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
    bool has_white = false;
    for (size_t i = 0; i < rgba.size(); i += 4)
        has_white |= rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255;
    EXPECT_TRUE(has_white);
}

TEST(ConfigurationRecord, InvalidHostsFailTheBuild) {
    for (const char* host : {"", "bad host", "a/b", "example.com:99", "-", "exa mple.com", ".x",
                             "x..y", "ex_ample.com", "user@host"}) {
        auto record = config::build_configuration_record_for_host(host, {});
        EXPECT_FALSE(record.ok()) << "host \"" << host << "\"";
    }
    EXPECT_TRUE(config::build_configuration_record_for_host("brelvane-app.io", {}).ok());
}

TEST(SemanticVersion, ParsesAndRejects) {
    auto v = config::parse_semver("1.0.0");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, (config::SemanticVersion{1, 0, 0, "", ""}));
    auto pre = config::parse_semver("2.10.3-rc.1+build.5");
    ASSERT_TRUE(pre.ok());
    EXPECT_EQ(pre->pre_release, "rc.1");
    EXPECT_EQ(pre->build, "build.5");
    for (const char* bad : {"1.0", "01.0.0", "1.0.0-", "1.0.0-01", "a.b.c", "1.0.0.0", ""})
        EXPECT_FALSE(config::parse_semver(bad).ok()) << bad;
}

}  // namespace
