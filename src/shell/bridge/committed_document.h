#pragma once
// Which document a web view's top frame shows, for deciding who may send
// commands. Only a committed document counts: while a new load is still
// provisional the old document is the one that runs script, and the URL the
// engine reports for the view already names the new one.

#include <string>
#include <string_view>

namespace shell {

// The serialised origin of a URL (config::Url::origin()); one that does not
// parse has an opaque origin: "null".
std::string serialized_origin(std::string_view url);

// Fed from the web view's load events on the main thread.
class CommittedDocument {
public:
    void load_started() { provisional_ = true; }
    void committed(std::string url);
    // The view's URL changed: a redirect while provisional (ignored), or a
    // same-document navigation of the committed document.
    void uri_changed(std::string url);
    void load_finished() { provisional_ = false; }
    // The web process ended: no document is shown until the next commit.
    void lost();

    // "" when nothing is committed.
    const std::string& url() const { return url_; }
    // Whether a request that says it comes from `origin` (an Origin header, or
    // the relay's stamp) comes from the committed document.
    bool sent_by(std::string_view origin) const;

private:
    std::string url_;
    std::string origin_;
    bool provisional_ = false;
};

}  // namespace shell
