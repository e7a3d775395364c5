#pragma once
// Text that came from outside (a page, a peer, a file name) made safe to
// serialise: JSON and D-Bus both take valid UTF-8 only.

#include <string>

namespace util {

// `text` itself when it is valid UTF-8; otherwise a copy with every invalid
// byte sequence replaced by U+FFFD.
std::string valid_utf8(std::string text);

}  // namespace util
