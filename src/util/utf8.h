#pragma once
// Text that came from outside (a page, a peer, a file name) made safe to
// serialise: JSON and D-Bus both take valid UTF-8 only.

#include <cstddef>
#include <string_view>
#include <string>

namespace util {

// `text` itself when it is valid UTF-8; otherwise a copy with every invalid
// byte sequence replaced by U+FFFD.
std::string valid_utf8(std::string text);

// Valid UTF-8 of at most `max_characters` characters: `text` made valid,
// and when longer, cut at a character boundary with "…" as its last
// character. Whether it was cut goes to `cut` when given.
std::string bounded_utf8(std::string text, std::size_t max_characters, bool* cut = nullptr);

}  // namespace util
