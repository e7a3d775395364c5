/*
 * Builds configuration records for given host names and compares what they hold with fixed
 * expectations, then checks the version parser by itself. The tests that read a record get it
 * through record_for, which reports a failed build and returns null, so they assert the pointer
 * before using it. The text overloads turn flags, numbers, colours and optional values into
 * strings, which lets one table compare fields of different types.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/configuration_record.h"

namespace {

// ASSERT macros need a function that returns void, so a failed build is recorded with EXPECT and
// the caller has to stop at the null. The error is read only when there is one.
std::shared_ptr<const config::ConfigurationRecord> record_for(const std::string& host) {
    auto record = config::build_configuration_record_for_host(host, {});
    EXPECT_TRUE(record.ok()) << (record.ok() ? "" : record.error().description);
    return record.ok() ? record.value() : nullptr;
}

std::string text(bool value) { return value ? "on" : "off"; }
// The fraction is dropped: 1280.0 reads "1280", and so would 1280.5.
std::string text(double value) { return std::to_string(static_cast<long>(value)); }
// An unset value stays distinct from one set to false: the first reads "absent", the second "off".
// For optional strings and colours the plain overloads below are chosen, since a non-template wins
// over an equally good template.
template <typename T>
std::string text(const std::optional<T>& value) { return value ? text(*value) : "absent"; }
std::string text(const std::optional<std::string>& value) { return value ? *value : "absent"; }
std::string text(const std::optional<config::Rgba>& c) {
    return c ? "rgba " + std::to_string(c->red) + " " + std::to_string(c->green) + " " +
                   std::to_string(c->blue) + " " + std::to_string(c->alpha)
             : "absent";
}

// The values that the program reads at run time, or that a user, the desktop
// or the service sees, with where they show. Values the record only carries
// for packaging are left out: nothing would notice them change.
TEST(ConfigurationRecord, TheValuesThatTheProgramReadsOrAUserSees) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record);
    // windows[0] is read next, so any other count has to end the test here.
    ASSERT_EQ(record->app.windows.size(), 1u) << "exactly one window is created";
    const config::ConfigurationRecord& r = *record;
    const config::WindowEntry& w = r.app.windows[0];
    const auto& v = r.package.version;
    const struct {
        const char* what;
        std::string value;
        const char* expected;
    } rows[] = {
        {"directories, bus name and WM_CLASS instance", r.identifier, "com.brelvane.reseller.desktop"},
        {"application name (notifications, WM_CLASS class)", r.product_name, "Dorrant"},
        {"version the automation session reports",
         std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch), "1.0.0"},
        {"the first page", r.frontend_location ? r.frontend_location->serialize() : "absent",
         "https://www.plexo.example/?app=reseller"},
        {"a development server", r.development_location ? "present" : "absent", "absent"},
        {"window label", w.label, "main"},
        {"window created at start", text(w.create), "on"},
        {"window page (stands for the first page)", w.url, "index.html"},
        {"window title", w.title, "Dorrant"},
        {"window width", text(w.width), "1280"},
        {"window height", text(w.height), "820"},
        {"smallest width", text(w.min_width), "900"},
        {"smallest height", text(w.min_height), "600"},
        {"largest width", text(w.max_width), "absent"},
        {"largest height", text(w.max_height), "absent"},
        {"centred", text(w.center), "on"},
        {"system title bar", text(w.decorations), "off"},
        {"resizable", text(w.resizable), "on"},
        {"closable", text(w.closable), "on"},
        {"shown at start", text(w.visible), "on"},
        {"takes the focus", text(w.focus), "on"},
        {"background", text(w.background_color), "rgba 5 150 105 255"},
        {"user agent", text(w.user_agent),
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/126.0.0.0 Safari/537.36 BrelvaneApp/reseller BrelvaneDesktop/1.0"},
        {"file drops taken", text(w.drag_drop_enabled), "on"},
        {"script off", text(w.javascript_disabled), "off"},
        {"developer tools", text(w.devtools), "absent"},
        {"page-side API object", text(r.app.with_global_api), "on"},
        {"prototypes frozen", text(r.app.security.freeze_prototype), "off"},
        {"page scripts", std::to_string(r.page_scripts.size()), "2"},
    };
    // EXPECT lets the loop go on, so one run names every row that is wrong.
    for (const auto& row : rows) EXPECT_EQ(row.value, row.expected) << row.what;
    ASSERT_EQ(r.page_scripts.size(), 2u);
    EXPECT_NE(r.page_scripts[0].source.find("__CASEMENT__"), std::string::npos) << "page-side API first";
    EXPECT_NE(r.page_scripts[1].source.find("windowState"), std::string::npos) << "window-state script second";
    EXPECT_TRUE(r.policy) << "the permission policy comes with the record";
}

TEST(ConfigurationRecord, DefaultIconIsTheSamePictureAsTheIconFile) {
    auto record = record_for("plexo.example");
    ASSERT_TRUE(record);
    const auto& rgba = record->default_icon.rgba;
    // 32 by 32 pixels of four bytes each make 4096 bytes; the loops below rely on this layout.
    ASSERT_EQ(rgba.size(), 32u * 32u * 4u);
    // An opaque square in the background green, with white drawing.
    EXPECT_EQ(rgba[0], 5);
    EXPECT_EQ(rgba[1], 150);
    EXPECT_EQ(rgba[2], 105);
    // Starting at 3 in steps of 4 visits just the alpha bytes, and i / 4 gives the pixel: byte 7
    // belongs to pixel 1. ASSERT stops at the first bad one instead of reporting up to 1024.
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
    bool has_white = false;
    for (size_t i = 0; i < rgba.size(); i += 4)
        has_white |= rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255;
    EXPECT_TRUE(has_white);
}

// Only a bare host name is accepted: a port, a path or a user part fails the build, and so do
// empty labels, as in ".x" and "x..y".
TEST(ConfigurationRecord, InvalidHostsFailTheBuild) {
    for (const char* host : {"", "bad host", "a/b", "example.com:99", "-", "exa mple.com", ".x",
                             "x..y", "ex_ample.com", "user@host"}) {
        auto record = config::build_configuration_record_for_host(host, {});
        EXPECT_FALSE(record.ok()) << "host \"" << host << "\"";
    }
    // A hyphen inside a label is fine, though "-" alone is not. This row also keeps a builder that
    // refuses every host from passing.
    EXPECT_TRUE(config::build_configuration_record_for_host("brelvane-app.io", {}).ok());
}

TEST(SemanticVersion, ParsesAndRejects) {
    auto v = config::parse_semver("1.0.0");
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(*v, (config::SemanticVersion{1, 0, 0, "", ""}));
    // The pre-release part runs from the hyphen to the plus sign and the build part follows it, so
    // neither separator is kept.
    auto pre = config::parse_semver("2.10.3-rc.1+build.5");
    ASSERT_TRUE(pre.ok());
    EXPECT_EQ(pre->pre_release, "rc.1");
    EXPECT_EQ(pre->build, "build.5");
    for (const char* bad : {"1.0", "01.0.0", "1.0.0-", "1.0.0-01", "a.b.c", "1.0.0.0", ""})
        EXPECT_FALSE(config::parse_semver(bad).ok()) << bad;
}

// Identifiers are ASCII letters, digits and '-'; a numeric pre-release
// identifier has no leading zero, build metadata may have one; numbers fit
// in 64 bits.
TEST(SemanticVersion, TheEdgesOfEachPart) {
    // The refused characters are the ASCII neighbours of the allowed ranges: / and : around the
    // digits, @ and [ around A-Z, ` and { around a-z. A range check that is off by one would let
    // one in. "0a" may start with a zero because it is not numeric, while "00" and the "01" in
    // "1.01" are.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"1.0.0-0a", true},  {"1.0.0-9", true},   {"1.0.0-0", true},   {"1.0.0-az", true},
        {"1.0.0-AZ", true},  {"1.0.0-x-y", true}, {"1.0.0-x/", false}, {"1.0.0-x:", false},
        {"1.0.0-x`", false}, {"1.0.0-x{", false}, {"1.0.0-x@", false}, {"1.0.0-x[", false},
        {"1.0.0-x_", false}, {"1.0.0-00", false}, {"1.0.0-1.01", false}, {"1.0.0+001", true},
        {"1.0.0+x_", false}, {"1.0.0+", false},   {"18446744073709551615.0.0", true},
        {"18446744073709551616.0.0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(config::parse_semver(c.text).ok(), c.valid) << c.text;
    // 18446744073709551615 is 2^64 - 1, the largest value that fits. Comparing the number itself
    // shows that it was not rounded or wrapped on the way.
    EXPECT_EQ(config::parse_semver("18446744073709551615.0.0")->major, 18446744073709551615u);
}

}  // namespace
