/*
 * Makes file names and folder lists by string work alone, without touching the disk. A suggested
 * name loses its path, has bad bytes and control characters replaced, is trimmed at both ends and
 * only then cut to length. Cutting and numbering share one notion of where an extension begins, so
 * both keep ".tar.gz" whole.
 */
#include "shell/downloads/download_naming.h"


namespace shell {
namespace {

constexpr size_t kMaxNameBytes = 200;

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8_sequence(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes. A stray continuation
    // byte such as 0x80 matches no case and gives 0.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Overlong forms and surrogates.
    if (length == 2 && c < 0xC2) return 0;
    if (length == 3 && c == 0xE0 && byte(i + 1) < 0xA0) return 0;
    if (length == 3 && c == 0xED && byte(i + 1) >= 0xA0) return 0;
    // Also refuses what lies past U+10FFFF: 0xF4 0x90 would start U+110000.
    if (length == 4 && (c > 0xF4 || (c == 0xF0 && byte(i + 1) < 0x90) ||
                        (c == 0xF4 && byte(i + 1) >= 0x90)))
        return 0;
    return length;
}

// Where the extension starts: ".csv", ".tar.gz"; npos when there is none.
size_t extension_start(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A leading or trailing dot starts no extension. The dot == 0 test also keeps dot - 1 below
    // from wrapping around.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string::npos;
    const size_t before = name.rfind('.', dot - 1);
    if (before != std::string::npos && before > 0 && name.compare(before, 5, ".tar.") == 0)
        return before;
    return dot;
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
    // The last component, whichever separator the sender used.
    const size_t slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

    std::string name;
    for (size_t i = 0; i < suggested.size();) {
        const size_t length = utf8_sequence(suggested, i);
        // Only one byte is given up, so a broken sequence cannot swallow a good character after
        // it.
        if (length == 0) {
            name += '_';
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(suggested[i]);
        if (length == 1 && (c < 0x20 || c == 0x7F))
            name += '_';
        else
            name.append(suggested.substr(i, length));
        i += length;
    }
    // No hidden files, and nothing that looks like "." or "..".
    const size_t first = name.find_first_not_of(". ");
    name.erase(0, first == std::string::npos ? name.size() : first);
    const auto trim_end = [&name] {
        while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    };
    trim_end();

    if (name.size() > kMaxNameBytes) {
        // Keep a short extension; cut the stem on a character boundary.
        const size_t ext_at = extension_start(name);
        std::string extension =
            ext_at != std::string::npos && name.size() - ext_at <= 16 ? name.substr(ext_at) : "";
        std::string stem = name.substr(0, name.size() - extension.size());
        // For 250 bytes ending in ".pdf", keep starts at 196 and moves back while the byte there
        // is a continuation byte. The index is in range: the name exceeds the limit, so stem is
        // longer than keep.
        size_t keep = kMaxNameBytes - extension.size();
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
        name = stem.substr(0, keep) + extension;
        trim_end();  // the cut may end on spaces or dots
    }
    return name.empty() ? "download" : name;
}

std::string numbered_download_name(const std::string& name, int n) {
    if (n <= 0) return name;
    const std::string number = " (" + std::to_string(n) + ")";
    const size_t ext_at = extension_start(name);
    if (ext_at == std::string::npos) return name + number;
    return name.substr(0, ext_at) + number + name.substr(ext_at);
}

std::vector<std::string> download_directory_candidates(
    const std::optional<std::string>& xdg_download_dir, const std::string& home) {
    std::vector<std::string> candidates;
    // A relative path is passed over, and one equal to home is left out so that home is not listed
    // twice. With neither usable the list is empty.
    if (xdg_download_dir && !xdg_download_dir->empty() && xdg_download_dir->front() == '/' &&
        *xdg_download_dir != home)
        candidates.push_back(*xdg_download_dir);
    if (!home.empty()) candidates.push_back(home);
    return candidates;
}

}  // namespace shell
