/*
 * Validates with an explicit length, so an embedded zero byte counts as invalid instead of ending
 * the text early.
 */
#include "util/utf8.h"

#include <glib.h>

#include "util/glib_holders.h"

namespace util {

std::string valid_utf8(std::string text) {
    const auto length = static_cast<gssize>(text.size());
    if (g_utf8_validate(text.data(), length, nullptr)) return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), length));
    return fixed.get();
}

}  // namespace util
