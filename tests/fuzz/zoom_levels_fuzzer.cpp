// The zoom key file as it is found on disk (anything: a hand edit, a
// truncated write, another program's file), read for one window and
// rewritten with its new level.
// Input: the file's text; the last bytes pick the two windows and the level.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "oracle.h"
#include "shell/zoom/zoom_levels.h"

namespace {

// Labels as the program names its windows.
constexpr std::array<const char*, 4> kLabels = {"main", "other", "settings", "window-2"};

// The steps as a user meets them, zooming in from the smallest.
std::vector<double> steps() {
    std::vector<double> all{shell::zoom_step_out(0.0)};
    while (shell::zoom_step_in(all.back()) != all.back()) all.push_back(shell::zoom_step_in(all.back()));
    return all;
}

bool is_step(double level) {
    static const std::vector<double> all = steps();
    for (double step : all)
        if (step == level) return true;
    return false;
}

void check_level(const std::optional<double>& level) {
    if (!level) return;
    // Only a level the user could have chosen, never what the file says near it.
    ORACLE(is_step(*level));
    ORACLE(*level >= 0.5 && *level <= 3.0);
    const double in = shell::zoom_step_in(*level), out = shell::zoom_step_out(*level);
    ORACLE(is_step(in) && is_step(out));
    ORACLE(in > *level || *level == 3.0);
    ORACLE(out < *level || *level == 0.5);
    if (*level != 3.0) ORACLE(shell::zoom_step_out(in) == *level);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<double> all = steps();
    ORACLE(all.size() == 13);
    FuzzedDataProvider provider(data, size);
    const std::string label = kLabels[provider.ConsumeIntegral<uint8_t>() % kLabels.size()];
    const std::string other = kLabels[provider.ConsumeIntegral<uint8_t>() % kLabels.size()];
    const double level = all[provider.ConsumeIntegral<uint8_t>() % all.size()];
    const std::string text = provider.ConsumeRemainingBytesAsString();

    const bool plain = text.find_first_of(std::string("\r\0", 2)) == std::string::npos;
    const auto read = shell::read_zoom_level(text, label);
    check_level(read);
    ORACLE(shell::read_zoom_level(text, label) == read);

    // Saved, the level reads back; the other windows keep theirs, and
    // saving the same level again changes nothing.
    const std::string written = shell::write_zoom_level(text, label, level);
    ORACLE(shell::read_zoom_level(written, label) == level);
    if (other != label) {
        const auto before = shell::read_zoom_level(text, other);
        check_level(before);
        // A level that reads is kept. A line that did not read may read
        // once the file is written out again: a NUL cut it short, or a CR
        // was not yet at its end.
        const auto after = shell::read_zoom_level(written, other);
        if (before || plain) ORACLE(after == before);
    }
    // Written again, the file stays as it is (but for the same NUL and CR,
    // which the key file reader handles differently once written out).
    if (plain) ORACLE(shell::write_zoom_level(written, label, level) == written);
    return 0;
}
