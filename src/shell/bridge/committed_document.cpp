#include "shell/bridge/committed_document.h"

#include "config/url.h"

namespace shell {

std::string serialized_origin(std::string_view url) {
    auto parsed = config::parse_url(url);
    return parsed ? parsed->origin() : "null";
}

void CommittedDocument::committed(std::string url) {
    provisional_ = false;
    origin_ = serialized_origin(url);
    url_ = std::move(url);
}

void CommittedDocument::uri_changed(std::string url) {
    // A same-document navigation cannot change the origin: anything that
    // would is not one.
    if (provisional_ || url_.empty() || serialized_origin(url) != origin_) return;
    url_ = std::move(url);
}

void CommittedDocument::lost() {
    url_.clear();
    origin_.clear();
    provisional_ = false;
}

bool CommittedDocument::sent_by(std::string_view origin) const {
    // Opaque origins are never the same as anything, themselves included.
    return !origin_.empty() && origin_ != "null" && origin == origin_;
}

}  // namespace shell
