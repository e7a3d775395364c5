/*
 * Matches the about: scheme by prefix, ignoring ASCII case; shorter input fails before any byte is
 * compared.
 */
#include "shell/window/navigation_rule.h"

#include <glib.h>

namespace shell {

bool is_empty_document_address(std::string_view uri) {
    constexpr std::string_view scheme = "about:";
    return uri.size() >= scheme.size() &&
           g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0;
}

}  // namespace shell
