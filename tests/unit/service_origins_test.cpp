#include <gtest/gtest.h>

#include "shell/page/service_origins.h"

namespace {

TEST(ServiceOrigins, TheFrontendOriginAndItsBareHost) {
    using V = std::vector<std::string>;
    const struct {
        const char* frontend;
        V expected;
    } cases[] = {
        {"https://www.plexo.example/?app=reseller", {"https://www.plexo.example", "https://plexo.example"}},
        {"https://www.plexo.example:8443/", {"https://www.plexo.example:8443", "https://plexo.example:8443"}},
        {"https://app.plexo.example/", {"https://app.plexo.example"}},
        {"https://www./", {"https://www."}},
        {"file:///srv/www.index.html", {}},
    };
    for (const auto& c : cases) {
        auto url = config::parse_url(c.frontend);
        // Ends the test here, since the next line dereferences the result.
        ASSERT_TRUE(url) << c.frontend;
        EXPECT_EQ(shell::service_origins(*url), c.expected) << c.frontend;
    }
    EXPECT_EQ(shell::service_origins(std::nullopt), V{});
}

// Without a frontend, or with one that has no host, there is no service
// (whatever its scheme says).
TEST(ServiceOrigins, NoneWithoutAHost) {
    EXPECT_TRUE(shell::service_origins(std::nullopt).empty());
    for (const char* scheme : {"https", "http", "file"}) {
        // Built by hand with the host left unset, so even https yields nothing.
        config::Url hostless;
        hostless.scheme = scheme;
        hostless.path = "/index.html";
        EXPECT_TRUE(shell::service_origins(hostless).empty()) << scheme;
    }
}

}  // namespace
