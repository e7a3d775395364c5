#pragma once
// Files compiled into the binary with GResource: the page scripts and the
// default window icon. Reading them touches no disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace config {

inline constexpr const char* kResourcePrefix = "/com/brelvane/reseller/desktop";

util::Result<std::string> embedded_script(std::string_view file_name);
util::Result<std::vector<uint8_t>> embedded_default_icon();

}  // namespace config
