#pragma once
// Who may start a download. The service's committed top-level document may,
// as it always could. A top-level document of another site may only from a
// navigation that the user started with a click or a key. A frame never may:
// a page that embeds frames cannot make them save files, nor make the
// top-level document save one for them. A document of an opaque origin
// (a data: or sandboxed frame, whose blob: addresses read "blob:null/...")
// is never the service's.

#include <string>
#include <vector>

namespace shell {

struct DownloadStart {
    enum class Via {
        // A navigation of the top-level document whose response became a
        // download (an attachment, or a type the view cannot show).
        TopLevelNavigation,
        // A navigation of a frame whose response became a download.
        FrameNavigation,
        // Started without a response decision: a link with a download
        // attribute, a blob: or data: address. Such a link works only for
        // addresses of the document's own origin, so the address tells which
        // document started it; a data: address tells nobody.
        Direct,
        // The program itself, not a page.
        Program,
    };
    Via via = Via::Program;
    std::string url;           // what is downloaded
    std::string top_document;  // the committed top-level document; "" when none
    bool user_gesture = false; // the navigation came from a click or a key
    // What the request says of the document that started it: its Referer
    // (as much of the address as that document's referrer policy lets out)
    // and its Sec-Fetch-Site (how that document's origin stands to `url`;
    // "none" when the user or the program, not a page, started it). A
    // direct start carries no fetch site.
    std::string referer;
    std::string fetch_site;
};

struct DownloadStartVerdict {
    bool allowed = false;
    bool by_service = false;  // started by the service's own document
    std::string site;         // the host of the document that started it; "" for the program or an unknown page
};

DownloadStartVerdict judge_download_start(const DownloadStart& start,
                                          const std::vector<std::string>& service_origins);

// The origin that a download address speaks for: a blob: address carries
// its document's origin inside it; data: and the like have none ("null").
std::string download_origin(const std::string& url);

// Who started a navigation to `url`, from its request's Referer and
// Sec-Fetch-Site (see DownloadStart).
struct NavigationInitiator {
    enum class Kind {
        User,      // the user or the program (Sec-Fetch-Site "none")
        Document,  // a document of `origin`
        Unknown,   // a document that the request does not name
    };
    Kind kind = Kind::Unknown;
    std::string origin;
};
NavigationInitiator navigation_initiator(const std::string& url, const std::string& referer,
                                         const std::string& fetch_site);

}  // namespace shell
