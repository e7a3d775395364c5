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

std::string bounded_utf8(std::string text, std::size_t max_characters, bool* cut) {
    constexpr std::string_view kEllipsis = "\u2026";
    text = valid_utf8(std::move(text));
    if (cut) *cut = false;
    // Where the character after the first `max_characters` begins; the text
    // is valid, so each lead byte starts one.
    std::size_t characters = 0, keep = 0, end = text.size();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters == max_characters) {
            end = at;
            break;
        }
        // The last character, if it must be cut, makes room for the ellipsis.
        if (characters + 1 == max_characters) keep = at;
        ++characters;
    }
    if (end == text.size()) return text;
    if (cut) *cut = true;
    if (max_characters == 0) return "";
    text.resize(keep);
    text += kEllipsis;
    return text;
}

}  // namespace util
