#include <gtest/gtest.h>

#include "shell/bridge/committed_document.h"

namespace {

TEST(CommittedDocument, SerialisedOriginsMatchWhatTheEngineSends) {
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://www.plexo.example/?app=reseller", "https://www.plexo.example"},
        {"HTTPS://WWW.Plexo.Example:443/a#b", "https://www.plexo.example"},
        {"https://www.plexo.example:8443/", "https://www.plexo.example:8443"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"casement://localhost/", "casement://localhost"},
        {"about:blank", "null"},
        {"data:text/html,<p>", "null"},
        {"file:///etc/passwd", "null"},
        {"not a url", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::serialized_origin(c.url), c.origin) << c.url;
}

// The document is the one last committed: a provisional load, its redirects
// and its failure leave it as it was, and a same-document navigation moves
// its URL but never its origin.
TEST(CommittedDocument, FollowsCommitsNotProvisionalLoads) {
    shell::CommittedDocument document;
    EXPECT_FALSE(document.sent_by("null"));
    EXPECT_FALSE(document.sent_by(""));

    document.load_started();
    document.uri_changed("https://www.plexo.example/?app=reseller");
    EXPECT_EQ(document.url(), "");
    document.committed("https://www.plexo.example/?app=reseller");
    document.load_finished();
    EXPECT_TRUE(document.sent_by("https://www.plexo.example"));
    EXPECT_FALSE(document.sent_by("https://other.plexo.example"));
    EXPECT_FALSE(document.sent_by("https://www.plexo.example:8443"));

    document.uri_changed("https://www.plexo.example/inbox#3");
    EXPECT_EQ(document.url(), "https://www.plexo.example/inbox#3");
    document.uri_changed("https://evil.example/");  // not a same-document change
    EXPECT_EQ(document.url(), "https://www.plexo.example/inbox#3");

    // A page of another origin starts a load of the service: until the
    // service's document commits, the old page is what is shown.
    document.committed("https://other.plexo.example/");
    document.load_started();
    document.uri_changed("https://www.plexo.example/");
    EXPECT_EQ(document.url(), "https://other.plexo.example/");
    EXPECT_FALSE(document.sent_by("https://www.plexo.example"));
    document.committed("https://www.plexo.example/");
    EXPECT_TRUE(document.sent_by("https://www.plexo.example"));

    document.lost();
    EXPECT_EQ(document.url(), "");
    EXPECT_FALSE(document.sent_by("https://www.plexo.example"));

    document.committed("about:blank");
    EXPECT_FALSE(document.sent_by("null"));  // opaque origins match nothing
}

// Between the commit and the end of the load, the committed document's own
// address changes are followed; once a new load has started, even a change
// within the same origin belongs to the provisional load, not to it.
TEST(CommittedDocument, TheCommitEndsTheProvisionalLoad) {
    shell::CommittedDocument document;
    document.load_started();
    document.committed("https://www.plexo.example/");
    document.uri_changed("https://www.plexo.example/#inbox");
    EXPECT_EQ(document.url(), "https://www.plexo.example/#inbox");
    document.load_finished();

    document.load_started();
    document.uri_changed("https://www.plexo.example/next");
    EXPECT_EQ(document.url(), "https://www.plexo.example/#inbox");
    document.committed("https://www.plexo.example/next");
    EXPECT_EQ(document.url(), "https://www.plexo.example/next");
}

}  // namespace
