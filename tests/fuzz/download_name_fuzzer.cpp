// Suggested download names (a page's download attribute, a server's
// Content-Disposition) as they become files: cleaned, numbered when the name
// is taken, and judged for whether opening them could run something.
// Input: the suggested name; the last bytes give the number, a runnable
// extension to append, its letter case and the file's first bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <glib.h>

#include <array>
#include <cstdint>
#include <string>

#include "oracle.h"
#include "shell/downloads/download_naming.h"
#include "shell/downloads/runnable_files.h"

namespace {

bool valid_utf8(const std::string& text) {
    // A NUL is invalid here too.
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

bool has_control(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool edge_is_dot_or_space(const std::string& text) {
    return text.front() == '.' || text.front() == ' ' || text.back() == '.' || text.back() == ' ';
}

// A name that can only stand for one file in the download directory.
void check_safe(const std::string& name, size_t max_bytes) {
    ORACLE(!name.empty() && name.size() <= max_bytes);
    ORACLE(name != "." && name != "..");
    ORACLE(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    ORACLE(valid_utf8(name));
    ORACLE(!has_control(name));
    ORACLE(name.front() != '.' && name.front() != ' ');  // never hidden
}

// The extension as a user reads it: after the last dot, if any.
std::string last_extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Some of what runs or installs when opened, on any desktop.
constexpr std::array<const char*, 10> kRunnable = {"sh", "desktop", "exe", "deb", "AppImage",
                                                   "jar", "py", "msi", "bat", "flatpakref"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const int n = provider.ConsumeIntegralInRange<int>(0, 100000);
    std::string extension = kRunnable[provider.ConsumeIntegral<uint8_t>() % kRunnable.size()];
    const uint16_t upper = provider.ConsumeIntegral<uint16_t>();
    for (size_t i = 0; i < extension.size(); ++i)
        if (upper >> i & 1) extension[i] = g_ascii_toupper(extension[i]);
    const std::string head = provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<size_t>(0, 64));
    const std::string suggested = provider.ConsumeRemainingBytesAsString();

    const std::string name = shell::clean_download_name(suggested);
    check_safe(name, 200);
    ORACLE(!edge_is_dot_or_space(name));
    ORACLE(shell::clean_download_name(name) == name);
    // A name that is already safe is kept as the sender wrote it.
    if (!suggested.empty() && suggested.size() <= 200 && valid_utf8(suggested) &&
        !has_control(suggested) && suggested.find_first_of("/\\") == std::string::npos &&
        !edge_is_dot_or_space(suggested))
        ORACLE(name == suggested);

    // Numbered: still safe, the number before the extension, one name per number.
    const std::string numbered = shell::numbered_download_name(name, n);
    if (n == 0) {
        ORACLE(numbered == name);
    } else {
        const std::string number = " (" + std::to_string(n) + ")";
        check_safe(numbered, 200 + number.size());
        ORACLE(last_extension(numbered) == last_extension(name));
        // The name may hold the same number already: one of its places is
        // the inserted one, at the end or before a dot.
        bool inserted = false;
        for (size_t at = numbered.find(number, 1); at != std::string::npos && !inserted;
             at = numbered.find(number, at + 1))
            inserted = numbered.substr(0, at) + numbered.substr(at + number.size()) == name &&
                       (at == name.size() || name[at] == '.');
        ORACLE(inserted);
        ORACLE(shell::numbered_download_name(name, n + 1) != numbered);
    }

    // A runnable extension survives cleaning, cutting and numbering, and is
    // known in any letter case.
    const std::string sent = suggested + "." + extension;
    const size_t slash = suggested.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? suggested : suggested.substr(slash + 1);
    if (last.find_first_not_of(". ") != std::string::npos) {
        const std::string cleaned = shell::clean_download_name(sent);
        ORACLE(cleaned.size() > extension.size() &&
               cleaned.compare(cleaned.size() - extension.size() - 1, std::string::npos,
                               "." + extension) == 0);
        ORACLE(shell::is_runnable_file(cleaned, head));
        ORACLE(shell::is_runnable_file(shell::numbered_download_name(cleaned, n + 1), head));
    }
    // A runnable name stays runnable numbered.
    if (n > 0 && shell::is_runnable_file(name, head))
        ORACLE(shell::is_runnable_file(numbered, head));
    return 0;
}
