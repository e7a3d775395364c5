/*
 * Parses version text by cutting it from the right: build metadata after the first '+', then the
 * pre-release after the first '-', and what is left must be three dotted numbers. split feeds both
 * the identifier checks and the number fields, and it keeps empty pieces so that those checks can
 * reject them. The first failure ends the parse with an error quoting the offending text.
 */
#include "config/semver.h"

#include <charconv>
#include <vector>

namespace config {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        // On the last piece end is npos, so the count wraps to a huge value and substr clamps it
        // to the rest of the text. "1..2" gives "1", "", "2", and empty text gives one empty
        // piece.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    for (auto id : split(text, '.')) {
        if (id.empty()) return false;
        for (char c : id)
            if (!is_identifier_char(c)) return false;
        // Only all-digit identifiers are held to this: "01" fails, while "0" and "01a" pass.
        if (numeric_without_leading_zero && is_numeric(id) && id.size() > 1 && id[0] == '0')
            return false;
    }
    return true;
}

util::Result<uint64_t> number(std::string_view text) {
    if (!is_numeric(text) || (text.size() > 1 && text[0] == '0'))
        return util::Error{"invalid version number \"" + std::string(text) + "\""};
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: 18446744073709551616 is one above the uint64_t maximum and
    // fails here.
    if (ec != std::errc() || end != text.data() + text.size())
        return util::Error{"version number out of range \"" + std::string(text) + "\""};
    return value;
}

}  // namespace

util::Result<SemanticVersion> parse_semver(std::string_view text) {
    SemanticVersion version;
    std::string_view core = text;
    // The '+' goes first because build metadata may contain '-': "1.0.0+a-b" has build "a-b" and
    // no pre-release.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(version.build, false))
            return util::Error{"invalid build metadata in \"" + std::string(text) + "\""};
        core = core.substr(0, plus);
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true))
            return util::Error{"invalid pre-release in \"" + std::string(text) + "\""};
        core = core.substr(0, dash);
    }
    auto parts = split(core, '.');
    if (parts.size() != 3)
        return util::Error{"expected MAJOR.MINOR.PATCH, got \"" + std::string(text) + "\""};
    uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (size_t i = 0; i < 3; ++i) {
        auto value = number(parts[i]);
        if (!value) return value.error();
        *fields[i] = *value;
    }
    return version;
}

}  // namespace config
