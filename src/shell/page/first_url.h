#pragma once

#include <optional>
#include <string>

#include "config/url.h"
#include "util/result.h"

namespace shell {

// The first URL of a window: "index.html" stands for the frontend location
// itself; any other application-relative page resolves against it (or the
// content address when there is none). "data" URLs are refused.
util::Result<config::Url> first_url(const std::string& entry_page,
                                    const std::optional<config::Url>& frontend);

}  // namespace shell
