#pragma once
// Which top-level navigations are put to the document before they go ahead.

#include <string_view>

namespace shell {

// An address that can only ever show an empty document (about:blank,
// about:srcdoc ...): a frame that sends the window there leaves the user
// nothing to press, so such a navigation is refused when a frame caused it.
bool is_empty_document_address(std::string_view uri);

}  // namespace shell
