#pragma once
// Bounds on what one command request may carry. Every command this program
// offers takes a label and a few flags, a few hundred bytes at most; the
// bounds leave a thousandfold room and keep the main thread's copy and parse
// of one request near a millisecond.

#include <cstddef>
#include <string_view>

namespace shell {

inline constexpr size_t kMaxRequestBody = 1024 * 1024;
inline constexpr int kMaxPayloadDepth = 32;

inline constexpr const char* kBodyTooLarge = "the request payload is larger than 1048576 bytes";
inline constexpr const char* kNestedTooDeep = "the request payload nests deeper than 32 levels";

// Whether the arrays and objects of a JSON text nest at most `limit` deep.
// A linear scan that parses nothing, so that deep input costs no recursion
// and no memory anywhere; strings are skipped with their escapes.
bool json_nesting_within(std::string_view text, int limit);

}  // namespace shell
