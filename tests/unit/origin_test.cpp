#include <gtest/gtest.h>

#include "config/url.h"
#include "shell/bridge/committed_document.h"
#include "shell/page/service_origins.h"
#include "shell/recovery/load_failure.h"

namespace {

// One address has one origin, whoever asks: the committed document (who may
// send commands, print, download), the service's own origins, and whose page
// failed. An IPv6 host is written in brackets by all of them, or a service on
// one would be a stranger to itself.
TEST(Origin, OneAddressHasTheSameOriginInEveryCaller) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://[::1]/?app=reseller", "https://[::1]"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"https://[::1]:443/", "https://[::1]"},  // the default port is folded away
        {"http://[2001:DB8::1]:80/a", "http://[2001:db8::1]"},
        {"https://www.plexo.example:8443/", "https://www.plexo.example:8443"},
    };
    for (const auto& c : cases) {
        auto url = config::parse_url(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->origin(), c.origin) << c.url;
        EXPECT_EQ(shell::serialized_origin(c.url), c.origin) << c.url;
        const std::vector<std::string> service = shell::service_origins(*url);
        ASSERT_FALSE(service.empty()) << c.url;
        EXPECT_EQ(service.front(), c.origin) << c.url;
        EXPECT_TRUE(shell::failed_site(c.url, {c.origin}).is_service) << c.url;
        // The address itself, written out and read back, is still the same.
        auto again = config::parse_url(url->serialize());
        ASSERT_TRUE(again) << url->serialize();
        EXPECT_EQ(*again, *url) << url->serialize();
    }
}

TEST(Origin, AnAddressWithoutAHostHasAnOpaqueOriginThatIsNoService) {
    for (const char* url : {"file:///srv/index.html", "data:text/html,<p>", "about:blank"}) {
        auto parsed = config::parse_url(url);
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(parsed->origin(), "null") << url;
        EXPECT_FALSE(shell::failed_site(url, {"null"}).is_service) << url;
    }
}

// Without a host, a path that starts with "//" would read back as one: the
// written address keeps it a path. An authority with no host but with a user
// or a port is written as it was, not dropped.
TEST(Origin, AnAddressWithoutAHostIsWrittenAsItWasRead) {
    for (const char* text : {"web+app:/..//www.plexo.example/?app=reseller", "x:/.//evil.example/a?q#f",
                             "file:////share/doc", "file:notes.txt", "file:", "x://u:p@/a", "x://@/a",
                             "x://:8080/a"}) {
        auto url = config::parse_url(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->host, "") << text;
        auto again = config::parse_url(url->serialize());
        ASSERT_TRUE(again) << url->serialize();
        EXPECT_EQ(*again, *url) << url->serialize();
        EXPECT_EQ(again->origin(), "null") << url->serialize();
    }
}

// GLib takes the first '@' for the end of the user part, browsers the last:
// an address with two is read as neither would, and written out it would
// name another host (here the service's).
TEST(Origin, AHostWithAnAtSignIsNoAddress) {
    for (const char* text : {"https://@@www.plexo.example/", "https://a@b@www.plexo.example/", "x://@@h/"})
        EXPECT_FALSE(config::parse_url(text)) << text;
    EXPECT_EQ(config::parse_url("https://u:p@www.plexo.example/")->host, "www.plexo.example");
}

// The special schemes get a host and a path of at least "/", and are written
// with "//" even without a host (file:); others keep what they were given.
// User and password are written back as they came, and an explicit port
// that is not the scheme's default stays, port 0 too.
TEST(Url, ReadAndWrittenBackAsABrowserDoes) {
    const struct {
        const char* url;
        const char* written;  // nullptr: refused
    } cases[] = {
        {"http://a.example", "http://a.example/"},
        {"https://a.example", "https://a.example/"},
        {"ws://a.example", "ws://a.example/"},
        {"wss://a.example", "wss://a.example/"},
        {"ftp://a.example", "ftp://a.example/"},
        {"foo://a.example", "foo://a.example"},
        {"file:///tmp/a", "file:///tmp/a"},
        {"http:///x", nullptr},
        {"wss:///x", nullptr},
        {"ftp:///x", nullptr},
        {"http://a.example:0/", "http://a.example:0/"},
        {"http://a.example:80/", "http://a.example/"},
        {"https://a.example:443/", "https://a.example/"},
        {"ws://a.example:80/", "ws://a.example/"},
        {"wss://a.example:443/", "wss://a.example/"},
        {"ftp://a.example:21/", "ftp://a.example/"},
        {"ftp://a.example:443/", "ftp://a.example:443/"},
        {"foo://a.example:443/", "foo://a.example:443/"},
        {"https://u@a.example/", "https://u@a.example/"},
        {"https://u:p@a.example/", "https://u:p@a.example/"},
        {"https://:p@a.example/", "https://:p@a.example/"},
        // No authority is written where none was read, and a user or a
        // password alone keeps its own.
        {"foo:/a", "foo:/a"},
        {"mailto:u@a.example", "mailto:u@a.example"},
        {"foo://u@/a", "foo://u@/a"},
        {"foo://:p@/a", "foo://:p@/a"},
    };
    for (const auto& c : cases) {
        auto url = config::parse_url(c.url);
        if (!c.written) {
            EXPECT_FALSE(url) << c.url;
            continue;
        }
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->serialize(), c.written) << c.url;
    }
}

TEST(Url, DefaultPorts) {
    const struct {
        const char* scheme;
        std::optional<int> port;
    } cases[] = {
        {"http", 80}, {"ws", 80}, {"https", 443}, {"wss", 443}, {"ftp", 21},
        {"file", std::nullopt}, {"foo", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(config::default_port(c.scheme), c.port) << c.scheme;
}

// Labels of 1 to 63 letters, digits and inner hyphens; 253 characters in all.
TEST(Url, HostNames) {
    const std::string label63(63, 'a');
    const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    const struct {
        std::string host;
        bool valid;
    } cases[] = {
        {"a.example", true},     {"a-b.example", true},  {"a.example.", false},
        {".a.example", false},   {"-a.example", false},  {"a-.example", false},
        {"a.-b", false},         {"a.b-", false},        {label63 + ".example", true},
        {label63 + "a.example", false}, {host253, true}, {host253 + "b", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(config::is_valid_host_name(c.host), c.valid) << c.host;
}

}  // namespace
