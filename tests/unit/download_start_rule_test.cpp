/*
 * Feeds shell::judge_download_start a table of download starts and checks two results per row:
 * whether the download may begin and which host it is attributed to. A row gives the way the
 * download began, its URL, the top-level page and whether a user gesture was there, while the list
 * of service origins stays the same. After the table come a default-constructed start and the
 * by_service flag, which the rows don't cover.
 */
#include <gtest/gtest.h>

#include "shell/downloads/download_start_rule.h"

namespace {

using shell::DownloadStart;
using Via = DownloadStart::Via;

// Origins with their scheme, not bare hosts: the last row has a listed host over http and is
// refused like another site without a gesture.
const std::vector<std::string> kService = {"https://www.plexo.example", "https://plexo.example"};
constexpr const char* kServicePage = "https://www.plexo.example/?app=reseller";
// The host ends in "plexo.example" without a dot before it, so a plain suffix comparison would
// mistake it for the service.
constexpr const char* kOtherPage = "https://evilplexo.example/page";

TEST(DownloadStartRule, TheServiceMayFramesNeverOthersOnlyWithAClickOrKey) {
    const struct {
        const char* what;
        Via via;
        std::string url, top;
        bool gesture, allowed;
        std::string site;
    } cases[] = {
        {"service, timed", Via::TopLevelNavigation, "https://www.plexo.example/export", kServicePage, false, true, "www.plexo.example"},
        {"service, to another host", Via::TopLevelNavigation, "https://cdn.example/f", kServicePage, false, true, "www.plexo.example"},
        {"service, blob", Via::Direct, "blob:https://www.plexo.example/1234", kServicePage, false, true, "www.plexo.example"},
        {"service, data:", Via::Direct, "data:text/plain,hi", kServicePage, false, true, "www.plexo.example"},
        {"other site, timed", Via::TopLevelNavigation, "https://evilplexo.example/f", kOtherPage, false, false, "evilplexo.example"},
        {"other site, clicked", Via::TopLevelNavigation, "https://evilplexo.example/f", kOtherPage, true, true, "evilplexo.example"},
        {"other site, download link clicked", Via::Direct, "https://evilplexo.example/f", kOtherPage, true, true, "evilplexo.example"},
        {"other site, download link by script", Via::Direct, "https://evilplexo.example/f", kOtherPage, false, false, "evilplexo.example"},
        {"other site, data: by script", Via::Direct, "data:,x", kOtherPage, false, false, "evilplexo.example"},
        {"frame in the service, even clicked", Via::FrameNavigation, "https://evilplexo.example/f", kServicePage, true, false, "evilplexo.example"},
        {"frame of the service's own host", Via::FrameNavigation, "https://www.plexo.example/f", kServicePage, true, false, "www.plexo.example"},
        {"frame's download link in the service", Via::Direct, "https://evilplexo.example/f", kServicePage, true, false, "evilplexo.example"},
        {"frame's blob in the service", Via::Direct, "blob:https://evilplexo.example/9", kServicePage, true, false, "evilplexo.example"},
        {"service's blob in another site's page", Via::Direct, "blob:https://www.plexo.example/9", kOtherPage, true, false, "www.plexo.example"},
        {"nothing committed, timed", Via::TopLevelNavigation, "https://evilplexo.example/f", "", false, false, "evilplexo.example"},
        {"a look-alike host", Via::TopLevelNavigation, "https://www.plexo.example.evil/f", "https://www.plexo.example.evil/", false, false, "www.plexo.example.evil"},
        {"the service over plain http", Via::TopLevelNavigation, "http://www.plexo.example/f", "http://www.plexo.example/", false, false, "www.plexo.example"},
    };
    for (const auto& c : cases) {
        const auto verdict =
            shell::judge_download_start(DownloadStart{c.via, c.url, c.top, c.gesture}, kService);
        EXPECT_EQ(verdict.allowed, c.allowed) << c.what;
        EXPECT_EQ(verdict.site, c.site) << c.what;
    }
    // No field is set here, and such a start has to be allowed.
    const auto program = shell::judge_download_start(DownloadStart{}, kService);
    EXPECT_TRUE(program.allowed);
    // The URL's host is not on the list: by_service depends on the page that started the download,
    // not on its target.
    EXPECT_TRUE(shell::judge_download_start(
                    DownloadStart{Via::TopLevelNavigation, "https://x.example/f", kServicePage, false}, kService)
                    .by_service);
}

}  // namespace
