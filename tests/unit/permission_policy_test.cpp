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

// Each row: a pattern, whether it builds, and addresses it must match and
// must not. Userinfo, port, path, search and hash each take their own part
// of the pattern; a default port is the same as none.
TEST(OriginPatterns, EachPartOfThePattern) {
    const struct {
        const char* pattern;
        bool builds;
        std::vector<const char*> matched, refused;
    } cases[] = {
        {"git+ssh://a.example", true, {"git+ssh://a.example/"}, {"ssh://a.example/"}},
        {"x-y.z://a.example", true, {"x-y.z://a.example/"}, {}},
        {"ht_tp://a.example", false, {}, {}},
        {"h%p://a.example", false, {}, {}},
        {"https://u:p@a.example", true, {"https://u:p@a.example/"},
         {"https://v:p@a.example/", "https://u:q@a.example/", "https://a.example/"}},
        {"https://u@a.example", true, {"https://u:any@a.example/", "https://u@a.example/"},
         {"https://v:any@a.example/"}},
        {"https://a.example:8443", true, {"https://a.example:8443/"}, {"https://a.example/"}},
        {"https://a.example:443", true, {"https://a.example/", "https://a.example:443/"},
         {"https://a.example:8443/"}},
        {"https://a.example:*", true, {"https://a.example/", "https://a.example:8443/"}, {}},
        {"https://a.example:10443", true, {"https://a.example:10443/"}, {}},
        {"https://a.example:65535", true, {"https://a.example:65535/"}, {}},
        {"https://a.example:65536", false, {}, {}},
        {"https://a.example:", false, {}, {}},
        {"https://a.example:104430", false, {}, {}},
        {"https://a.example/p#top", true, {"https://a.example/p#top"},
         {"https://a.example/p#end", "https://a.example/p"}},
        {"https://a.example/p?q=1", true, {"https://a.example/p?q=1", "https://a.example/p?q=1#x"},
         {"https://a.example/p?q=2"}},
        {"https://*.example", true, {"https://b.example/", "https://c.b.example/"}, {"https://b.test/"}},
        {"https://*(b).example", false, {}, {}},
        {"https://a.example/(x)", false, {}, {}},
        {"https://a.example/?a+b", false, {}, {}},
        {"https://a.example/#a:b", false, {}, {}},
    };
    for (const auto& c : cases) {
        auto pattern = config::OriginPattern::build(c.pattern);
        ASSERT_EQ(pattern.ok(), c.builds) << c.pattern;
        if (!pattern) continue;
        for (const char* url : c.matched)
            EXPECT_TRUE(pattern->matches(config::parse_url(url).value())) << c.pattern << " " << url;
        for (const char* url : c.refused)
            EXPECT_FALSE(pattern->matches(config::parse_url(url).value())) << c.pattern << " " << url;
    }
}

// The matcher reads only the pattern it is given, also when that is a view
// into a longer text.
TEST(OriginPatterns, WildcardsReadOnlyTheirOwnPattern) {
    const std::string_view text = "ab*";
    const std::string_view starred = "a*b";
    const std::string_view leading = "*a*";
    const struct {
        std::string_view pattern, text;
        bool matches;
    } cases[] = {
        {text.substr(0, 2), "abc", false},
        {text.substr(0, 2), "ab", true},
        {starred.substr(0, 2), "ab", true},
        {starred.substr(0, 2), "a", true},
        {leading.substr(0, 2), "aa", true},
        {"*", "", true},
        {"a*c", "abbc", true},
        {"a*c", "abcb", false},
        {"**", "x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config::wildcard_match(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

// The shell's own pages are local by their scheme and the host "localhost"
// together, also when the scheme is not one of the registered ones; a page
// on a host named localhost over the web is not.
TEST_F(Policy, TheShellsOwnPageIsLocalByItsSchemeAndHost) {
    const config::ContentSchemes none{};
    const struct {
        const char* url;
        OriginKind expected;
    } cases[] = {
        {"casement://localhost/index.html", OriginKind::Local},
        {"casement://elsewhere/", OriginKind::Remote},
        {"https://localhost/", OriginKind::Remote},
        {"http://localhost:8080/", OriginKind::Remote},
    };
    for (const auto& c : cases) {
        auto origin = config::classify_page_origin(c.url, record->frontend_location,
                                                   shell::content_address(), none);
        EXPECT_EQ(origin.kind, c.expected) << c.url;
    }
    EXPECT_EQ(classify("https://localhost/").kind, OriginKind::Remote);
}

// A grant for a command of the application's own (not a plug-in's), in
// either table, is what has_app_command_grants reports.
TEST(PermissionPolicyTables, AppCommandGrantsInEitherTable) {
    const config::Grant grant{std::nullopt, {"main"}, {}, OriginKind::Local, std::nullopt};
    const struct {
        const char* allowed;
        const char* denied;
        bool expected;
    } cases[] = {
        {"plugin:window|close", nullptr, false},
        {"my_command", nullptr, true},
        {nullptr, "my_command", true},
        {"plugin:window|close", "plugin:window|hide", false},
        {"plugin:window|close", "my_command", true},
    };
    for (const auto& c : cases) {
        config::GrantTable allow, deny;
        if (c.allowed) allow[c.allowed].push_back(grant);
        if (c.denied) deny[c.denied].push_back(grant);
        config::PermissionPolicy policy(allow, deny, {});
        EXPECT_EQ(policy.has_app_command_grants(), c.expected)
            << (c.allowed ? c.allowed : "-") << " / " << (c.denied ? c.denied : "-");
    }
}

}  // namespace
