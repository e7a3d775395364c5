/*
 * Checks which pages may run which window commands. A URL is first classified as a Local or Remote
 * origin, then the policy looks up the command key and returns the grants that fit the window
 * label and that origin; an empty result is a refusal. The Policy fixture builds the record for
 * plexo.example and wraps these two steps in classify and grants. The tests after it call the
 * label globs, the origin patterns and the permission catalogue directly, without a record.
 */
#include <gtest/gtest.h>

#include "config/configuration_record.h"
#include "shell/bridge/shell_schemes.h"

namespace {

using config::OriginKind;

// A new fixture object is made for each test, so the record is built afresh. Both helpers
// dereference it and so depend on SetUp having succeeded.
class Policy : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = config::build_configuration_record_for_host("plexo.example", {});
        // A fatal failure in SetUp keeps the test body from running, which would otherwise use a
        // null record.
        ASSERT_TRUE(built.ok());
        record = built.value();
    }
    // The origin is judged against three things: the record's frontend location, the shell's own
    // content address and the registered schemes.
    config::PageOrigin classify(const std::string& url) {
        return config::classify_page_origin(url, record->frontend_location,
                                            shell::content_address(), schemes);
    }
    // Counts the matching grants, so 0 means refused. The one label is passed for both label
    // arguments, so a test cannot give them different values.
    size_t grants(const std::string& key, const std::string& url,
                  const std::string& label = "main") {
        return record->policy->check_command_access(key, label, label, classify(url)).size();
    }
    std::shared_ptr<const config::ConfigurationRecord> record;
    config::ContentSchemes schemes{"casement", "casement-ipc"};
};

TEST_F(Policy, ClassifiesPageOrigins) {
    // Local needs the scheme, host and port of the www address; path, query, fragment, user info,
    // letter case of the host and an explicit :443 make no difference. The bare host is Remote and
    // gets its commands through a grant of its own. What has no usable origin, such as about:blank
    // or text that is no URL, ends up Remote as well.
    struct Case {
        const char* url;
        OriginKind expected;
    } cases[] = {
        {"https://www.plexo.example/?app=reseller", OriginKind::Local},
        {"https://www.plexo.example/deep/path?q=1#frag", OriginKind::Local},
        {"https://www.plexo.example:443/", OriginKind::Local},
        {"https://user:pw@www.plexo.example/", OriginKind::Local},
        {"https://WWW.PLEXO.EXAMPLE/", OriginKind::Local},
        {"https://plexo.example/", OriginKind::Remote},
        {"http://www.plexo.example/", OriginKind::Remote},
        {"https://www.plexo.example:8443/", OriginKind::Remote},
        {"https://other.plexo.example/", OriginKind::Remote},
        {"https://evilplexo.example/", OriginKind::Remote},
        {"https://www.plexo.example.evil.test/", OriginKind::Remote},
        {"casement://localhost/index.html", OriginKind::Local},
        {"casement://elsewhere/", OriginKind::Local},  // a registered scheme
        {"casement-ipc://localhost/x", OriginKind::Local},
        {"about:blank", OriginKind::Remote},
        {"not a url", OriginKind::Remote},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.url).kind, c.expected) << c.url;
}

TEST_F(Policy, GrantsTheSixCommandsToTheServiceOnly) {
    const char* www = "https://www.plexo.example/?app=reseller";
    const char* bare = "https://plexo.example/any?x#y";
    for (const auto& key : config::kGrantedWindowCommands) {
        // Exactly one, although the second grant of the list carries the www origin: that grant
        // adds nothing for a page classified as Local.
        EXPECT_EQ(grants(key, www), 1u) << key;   // grant 1, local
        EXPECT_EQ(grants(key, bare), 1u) << key;  // grant 3, remote
        EXPECT_EQ(grants(key, "https://plexo.example:443/"), 1u) << key;
        EXPECT_EQ(grants(key, "casement://localhost/"), 1u) << key;
        // Each address differs from a granted one in its scheme, port or host, or has no host at
        // all. Ending in the service's name is not enough: evilplexo.example is another host.
        for (const char* refused :
             {"http://www.plexo.example/", "http://plexo.example/", "https://www.plexo.example:8443/",
              "https://other.plexo.example/", "https://evilplexo.example/", "about:blank"})
            EXPECT_EQ(grants(key, refused), 0u) << key << " from " << refused;
        // The label must be exactly "main"; another name or another letter case finds no grant,
        // even from the service's pages.
        EXPECT_EQ(grants(key, www, "other"), 0u) << key;
        EXPECT_EQ(grants(key, bare, "Main"), 0u) << key;
    }
    // Keys are looked up whole. "plugin:window|close|extra" gains nothing from the grant for
    // close, nor does "minimize" without its plugin prefix.
    for (const char* key : {"plugin:window|set_title", "plugin:window|internal_toggle_maximize",
                            "plugin:event|listen", "plugin:window-state|save_window_state",
                            "plugin:window-state|filename", "plugin:window|close|extra", "minimize"})
        EXPECT_EQ(grants(key, www), 0u) << key;
}

TEST_F(Policy, GrantTableShape) {
    const auto& allow = record->policy->allow_table();
    ASSERT_EQ(allow.size(), 6u);
    for (const auto& [key, list] : allow) {
        // The order is fixed: the local grant first, then the www origin, then the bare one. The
        // index checks below rely on it.
        ASSERT_EQ(list.size(), 3u) << key;
        EXPECT_EQ(list[0].origin_kind, OriginKind::Local);
        EXPECT_EQ(list[1].origin->source(), "https://www.plexo.example");
        EXPECT_EQ(list[2].origin->source(), "https://plexo.example");
        for (const auto& grant : list) {
            EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"});
            // Empty webview patterns do not block a match: the window pattern "main" carries the
            // grant alone, as the counts of one in the test above show.
            EXPECT_TRUE(grant.webview_patterns.empty());
            EXPECT_FALSE(grant.scope.has_value());
        }
    }
    EXPECT_TRUE(record->policy->deny_table().empty());
    EXPECT_FALSE(record->policy->has_app_command_grants());
}

TEST_F(Policy, DenyTableWinsOverAllow) {
    auto allow = config::build_allow_table("plexo.example");
    ASSERT_TRUE(allow.ok());
    config::GrantTable deny;
    // The denial covers one command for one remote origin, in a window of any label.
    deny["plugin:window|hide"].push_back(
        config::Grant{std::nullopt, {"*"}, {}, OriginKind::Remote,
                      config::OriginPattern::build("https://plexo.example").value()});
    config::PermissionPolicy policy(allow.value(), deny, {});
    auto bare = classify("https://plexo.example/");
    auto www = classify("https://www.plexo.example/");
    // The same key and page have a grant in the allow table, so the empty result comes from the
    // denial. The next two checks change the page, then the command, and show that the denial
    // reaches no further.
    EXPECT_TRUE(policy.check_command_access("plugin:window|hide", "main", "main", bare).empty());
    EXPECT_EQ(policy.check_command_access("plugin:window|hide", "main", "main", www).size(), 1u);
    EXPECT_EQ(policy.check_command_access("plugin:window|close", "main", "main", bare).size(), 1u);
}

// The pattern has to cover the whole label, so "main" does not accept "main2". The wildcards are *
// for any run of characters, ? for one character and [..] for one out of a set.
TEST(LabelGlobs, WholeLabelCaseSensitive) {
    EXPECT_TRUE(config::label_matches("main", "main"));
    EXPECT_FALSE(config::label_matches("main", "Main"));
    EXPECT_FALSE(config::label_matches("main", "main2"));
    EXPECT_TRUE(config::label_matches("win-*", "win-7"));
    EXPECT_TRUE(config::label_matches("w?n", "win"));
    EXPECT_TRUE(config::label_matches("[mn]ain", "nain"));
    EXPECT_FALSE(config::label_matches("[mn]ain", "lain"));
}

TEST(OriginPatterns, BuildAndMatch) {
    auto pattern = config::OriginPattern::build("https://plexo.example");
    ASSERT_TRUE(pattern.ok());
    // Takes the parse for granted, so only well-formed addresses belong in these checks.
    auto matches = [&](const char* url) { return pattern->matches(config::parse_url(url).value()); };
    // A pattern without a path accepts any path, query and fragment. Scheme, host and port have to
    // agree, with 443 implied for https, and a subdomain is a different host.
    EXPECT_TRUE(matches("https://plexo.example/"));
    EXPECT_TRUE(matches("https://plexo.example:443/a/b?c=d#e"));
    EXPECT_TRUE(matches("https://u:p@plexo.example/"));
    EXPECT_FALSE(matches("http://plexo.example/"));
    EXPECT_FALSE(matches("https://plexo.example:8443/"));
    EXPECT_FALSE(matches("https://www.plexo.example/"));
    EXPECT_FALSE(matches("https://notplexo.example/"));

    // Once the pattern names a path and a query they count too. The two addresses below share the
    // query, so the path decides between them.
    auto with_path = config::OriginPattern::build("https://a.example/app/*?x=1");
    ASSERT_TRUE(with_path.ok());
    EXPECT_TRUE(with_path->matches(config::parse_url("https://a.example/app/one?x=1").value()));
    EXPECT_FALSE(with_path->matches(config::parse_url("https://a.example/other?x=1").value()));

    // In order: no scheme, no host, a space in the host, a port above 65535, a port that is no
    // number, a group in the host, and a scheme that starts with a digit.
    for (const char* bad : {"plexo.example", "https://", "https://bad host", "https://a:99999",
                            "https://a:b", "https://(a|b).example", "1https://a"})
        EXPECT_FALSE(config::OriginPattern::build(bad).ok()) << bad;
}

TEST(PermissionCatalogue, GeneratedByTheRule) {
    auto catalogue = config::build_permission_catalogue();
    ASSERT_EQ(catalogue.size(), 11u);
    size_t permissions = 0;
    for (const auto& [key, entry] : catalogue) {
        permissions += entry.permissions.size();
        EXPECT_EQ(entry.default_set.identifier, "default");
        EXPECT_TRUE(entry.default_set.description.empty());
        for (const auto& [id, permission] : entry.permissions) {
            EXPECT_EQ(id, permission.identifier);
            const bool allow = id.starts_with("allow-");
            ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
            // The prefix of the id decides which list must hold the single command; the opposite
            // list has to stay empty.
            const auto& commands = allow ? permission.allowed_commands : permission.denied_commands;
            const auto& others = allow ? permission.denied_commands : permission.allowed_commands;
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_TRUE(others.empty());
            std::string stem = commands[0];
            // Ids use hyphens where commands use underscores: set_title gives allow-set-title and
            // deny-set-title.
            std::replace(stem.begin(), stem.end(), '_', '-');
            EXPECT_EQ(id, (allow ? "allow-" : "deny-") + stem);
            std::string twin = (allow ? "deny-" : "allow-") + stem;
            // Permissions come in pairs, which is why the counts further down are twice the number
            // of commands.
            EXPECT_TRUE(entry.permissions.count(twin)) << twin;
        }
        // Every default member (outside "core") names a permission of its key.
        if (key != "core") {
            for (const auto& member : entry.default_set.permissions)
                EXPECT_TRUE(entry.permissions.count(member)) << key << " " << member;
        }
    }
    // The command counts below add up to 166, and two permissions for each make 332.
    EXPECT_EQ(permissions, 332u);
    const std::map<std::string, size_t> commands = {
        {"core", 0},        {"core:app", 15},       {"core:event", 4}, {"core:image", 5},
        {"core:menu", 22},  {"core:path", 8},       {"core:resources", 1}, {"core:tray", 12},
        {"core:webview", 18}, {"core:window", 78},  {"window-state", 3}};
    // Together with the size of 11 checked at the top, these eleven names pin the exact set of
    // keys, since at() throws for one that is absent.
    for (const auto& [key, count] : commands)
        EXPECT_EQ(catalogue.at(key).permissions.size(), 2 * count) << key;
    // "core" has no commands of its own yet nine default members, so these cannot name permissions
    // of its own key. That is why the loop above leaves it out.
    EXPECT_EQ(catalogue.at("core").default_set.permissions.size(), 9u);
    EXPECT_EQ(catalogue.at("core:window").default_set.permissions.size(), 28u);
    // Read by index, so the order of the default members matters here, not just their presence.
    EXPECT_EQ(catalogue.at("core:app").default_set.permissions[2], "allow-casement-version");
    EXPECT_TRUE(catalogue.at("core:window").permissions.count("allow-set-title"));
    EXPECT_TRUE(catalogue.at("core:window").permissions.count("deny-set-title"));
}

}  // namespace
