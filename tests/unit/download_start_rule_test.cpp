/*
 * Checks the rule that decides whether a download may start and which host it is put down to. One
 * table lists starts as the engine would report them, each with the verdict expected, and one loop
 * passes every row to judge_download_start with the same list of service origins. The rows share
 * nothing but that list, so a new case needs only a new row. A last check covers a start with no
 * field filled in.
 */
#include <gtest/gtest.h>

#include "shell/downloads/download_start_rule.h"

namespace {

using shell::DownloadStart;
using Via = DownloadStart::Via;

// Whole origins, scheme included: the rows for plain http and for other.plexo.example are refused,
// so neither a matching host name nor a shared parent domain is enough.
const std::vector<std::string> kService = {"https://www.plexo.example", "https://plexo.example"};
// Carries a path and a query after the origin, so comparing it whole with kService would find no
// match.
constexpr const char* kServicePage = "https://www.plexo.example/?app=reseller";
// Ends in the same letters as plexo.example but without a dot before them, so a plain suffix
// comparison would take it for the service.
constexpr const char* kOtherPage = "https://evilplexo.example/page";
// A subdomain of plexo.example that is not in kService: what it starts is refused even in the
// service's page and with a gesture.
constexpr const char* kFramePage = "https://other.plexo.example/frame";

TEST(DownloadStartRule, TheServiceMayFramesNeverOthersOnlyWithAClickOrKey) {
    // referer and fetch site are what the engine puts on the request: a
    // direct start (a download link, blob:, data:) carries no fetch site.
    const struct {
        const char* what;
        // FrameNavigation rows are refused whatever the host, even for the service's own host with
        // a gesture.
        Via via;
        // url is what would be downloaded, top the page the window shows at that moment. An empty
        // top means that nothing is committed yet, and those rows are refused even when the fetch
        // site is none.
        std::string url, top;
        // Helps another site only when the start is traced to the page on top: a clicked link to
        // evilplexo.example passes in that site's own page, but not in the service's page.
        bool gesture;
        // A Direct row that does have a fetch site breaks that pairing, so its host is empty and
        // it is refused, even with the service's own page as referrer.
        std::string referer, fetch_site;
        bool allowed;
        // A bare host, compared for refused rows too; empty where the start cannot be pinned on
        // one.
        std::string site;
    } cases[] = {
        {"service, timed", Via::TopLevelNavigation, "https://www.plexo.example/export", kServicePage, false, kServicePage, "same-origin", true, "www.plexo.example"},
        {"service, to another host", Via::TopLevelNavigation, "https://cdn.example/f", kServicePage, false, "https://www.plexo.example/", "cross-site", true, "www.plexo.example"},
        {"service, hiding its referrer, to its own host", Via::TopLevelNavigation, "https://www.plexo.example/export", kServicePage, false, "", "same-origin", true, "www.plexo.example"},
        {"service, through a redirect back to itself", Via::TopLevelNavigation, "https://www.plexo.example/f", kServicePage, false, kServicePage, "cross-site", true, "www.plexo.example"},
        {"the user's own reload", Via::TopLevelNavigation, "https://www.plexo.example/?app=reseller", kServicePage, false, "", "none", true, "www.plexo.example"},
        {"service, a download link", Via::Direct, "https://www.plexo.example/report.csv", kServicePage, false, "", "", true, "www.plexo.example"},
        {"service, a download link, with its referrer", Via::Direct, "https://www.plexo.example/report.csv", kServicePage, false, kServicePage, "", true, "www.plexo.example"},
        {"service, blob", Via::Direct, "blob:https://www.plexo.example/1234", kServicePage, false, "", "", true, "www.plexo.example"},
        {"other site, timed", Via::TopLevelNavigation, "https://evilplexo.example/f", kOtherPage, false, kOtherPage, "same-origin", false, "evilplexo.example"},
        {"other site, clicked", Via::TopLevelNavigation, "https://evilplexo.example/f", kOtherPage, true, kOtherPage, "same-origin", true, "evilplexo.example"},
        {"other site, download link clicked", Via::Direct, "https://evilplexo.example/f", kOtherPage, true, "", "", true, "evilplexo.example"},
        {"other site, download link by script", Via::Direct, "https://evilplexo.example/f", kOtherPage, false, "", "", false, "evilplexo.example"},
        {"other site, data: by script", Via::Direct, "data:,x", kOtherPage, false, "", "", false, ""},
        {"other site, data: clicked: any frame may have made it", Via::Direct, "data:,x", kOtherPage, true, "", "", false, ""},
        {"frame in the service, even clicked", Via::FrameNavigation, "https://evilplexo.example/f", kServicePage, true, kServicePage, "cross-site", false, "evilplexo.example"},
        {"frame of the service's own host", Via::FrameNavigation, "https://www.plexo.example/f", kServicePage, true, kServicePage, "same-origin", false, "www.plexo.example"},
        {"frame's download link in the service", Via::Direct, "https://evilplexo.example/f", kServicePage, true, "", "", false, "evilplexo.example"},
        {"frame's blob in the service", Via::Direct, "blob:https://evilplexo.example/9", kServicePage, true, "", "", false, "evilplexo.example"},
        {"service's blob in another site's page", Via::Direct, "blob:https://www.plexo.example/9", kOtherPage, true, "", "", false, "www.plexo.example"},
        // A data: address, or a blob: of an opaque origin (a sandboxed or a
        // data:text/html frame), says nothing of who made it: never the service.
        {"data: in the service's page", Via::Direct, "data:text/plain,hi", kServicePage, false, "", "", false, ""},
        {"data: in the service's page, clicked", Via::Direct, "data:text/plain,hi", kServicePage, true, "", "", false, ""},
        {"blob of a sandboxed frame in the service", Via::Direct, "blob:null/5f0c", kServicePage, false, "", "", false, ""},
        {"blob of a sandboxed frame, clicked", Via::Direct, "blob:null/5f0c", kServicePage, true, "", "", false, ""},
        {"a response nobody recorded, at the service's address", Via::Direct, "https://www.plexo.example/export", kServicePage, false, "https://other.plexo.example/", "same-site", false, ""},
        {"a response nobody recorded, from the service itself", Via::Direct, "https://www.plexo.example/export", kServicePage, false, kServicePage, "same-origin", false, ""},
        // A frame that sends the top-level document to an attachment: the frame's, click or not.
        {"frame sends the top to its own attachment, clicked", Via::TopLevelNavigation, "https://other.plexo.example/attach", kServicePage, true, kFramePage, "same-origin", false, "other.plexo.example"},
        {"frame sends the top to its own attachment, timed", Via::TopLevelNavigation, "https://other.plexo.example/attach", kServicePage, false, kFramePage, "same-origin", false, "other.plexo.example"},
        {"frame sends the top to the service's attachment", Via::TopLevelNavigation, "https://www.plexo.example/export", kServicePage, true, kFramePage, "same-site", false, "other.plexo.example"},
        {"frame hides its referrer, to the service's attachment", Via::TopLevelNavigation, "https://www.plexo.example/export", kServicePage, true, "", "same-site", false, ""},
        {"frame hides its referrer, to a third host", Via::TopLevelNavigation, "https://cdn.example/f", kServicePage, true, "", "cross-site", false, ""},
        {"frame in another site's page sends its top", Via::TopLevelNavigation, "https://cdn.example/f", kOtherPage, true, kFramePage, "cross-site", false, "other.plexo.example"},
        {"the service as a frame in another site's page", Via::TopLevelNavigation, "https://www.plexo.example/export", kOtherPage, true, kServicePage, "same-origin", false, "www.plexo.example"},
        {"a referrer that is no address", Via::TopLevelNavigation, "https://cdn.example/f", kServicePage, true, "garbage", "cross-site", false, ""},
        {"nothing committed, timed", Via::TopLevelNavigation, "https://evilplexo.example/f", "", false, kOtherPage, "same-origin", false, "evilplexo.example"},
        {"nothing committed, the user's load", Via::TopLevelNavigation, "https://www.plexo.example/f", "", false, "", "none", false, "www.plexo.example"},
        {"a look-alike host", Via::TopLevelNavigation, "https://www.plexo.example.evil/f", "https://www.plexo.example.evil/", false, "https://www.plexo.example.evil/", "same-origin", false, "www.plexo.example.evil"},
        {"the service over plain http", Via::TopLevelNavigation, "http://www.plexo.example/f", "http://www.plexo.example/", false, "http://www.plexo.example/", "", false, "www.plexo.example"},
    };
    for (const auto& c : cases) {
        // The fields are filled by position, and several neighbours are strings, so a swapped pair
        // would still compile.
        const auto verdict = shell::judge_download_start(
            DownloadStart{c.via, c.url, c.top, c.gesture, c.referer, c.fetch_site}, kService);
        // EXPECT rather than ASSERT, so that one failing row does not hide those after it; the
        // row's text says which one failed.
        EXPECT_EQ(verdict.allowed, c.allowed) << c.what;
        EXPECT_EQ(verdict.site, c.site) << c.what;
        // Only the service's own documents go free of the limits.
        EXPECT_EQ(verdict.by_service, c.allowed && c.site == "www.plexo.example") << c.what;
    }
    // Allowed with no page, address or gesture, although the rows above with an empty top are
    // refused. It still must not count as the service's.
    const auto program = shell::judge_download_start(DownloadStart{}, kService);
    EXPECT_TRUE(program.allowed);
    EXPECT_FALSE(program.by_service);
}

}  // namespace
