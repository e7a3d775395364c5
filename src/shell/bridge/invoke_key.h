#pragma once
// The per-run key that shows a request comes from the scripts we injected.
// Never log it.

#include <string>
#include <string_view>

#include "util/result.h"

namespace shell {

// 128 bits from getrandom(2), as 32 lower-case hex digits.
util::Result<std::string> generate_invoke_key();

// Comparison whose time does not depend on where the strings differ.
bool invoke_keys_equal(std::string_view a, std::string_view b);

}  // namespace shell
