#pragma once
// The origins of the service's own pages: the frontend location's origin and
// the same host without its "www." prefix, as the command policy knows them.
// These pages may show desktop notifications; no other origin may.

#include <optional>
#include <string>
#include <vector>

#include "config/url.h"

namespace shell {

// "https://www.example.com" and "https://example.com" (with ":port" when not
// the scheme's default). Empty without a frontend location.
std::vector<std::string> service_origins(const std::optional<config::Url>& frontend);

}  // namespace shell
