#pragma once
// The slice of URL Pattern that the permission policy needs: a constructor
// string "scheme://host[:port][/path][?search][#hash]" whose components are
// literal text or contain "*" (any run of characters). Components the string
// leaves out follow the policy's defaults: port "" when a host is named,
// search, hash and a bare "/" path become "*", username and password "*".

#include <string>
#include <string_view>

#include "config/url.h"
#include "util/result.h"

namespace config {

class OriginPattern {
public:
    static util::Result<OriginPattern> build(std::string_view origin);

    bool matches(const Url& url) const;
    const std::string& source() const { return source_; }

private:
    std::string source_;
    std::string protocol_, username_ = "*", password_ = "*", hostname_, port_, pathname_,
        search_, hash_;
};

// Whole-string match where "*" stands for any run of characters.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace config
