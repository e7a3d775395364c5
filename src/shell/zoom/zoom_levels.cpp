/*
 * Moves a zoom level along a sorted table of steps and stores it in key-file text, one group per
 * window label. Reading and writing both start from parse, which gives a usable key file even for
 * empty or broken text. Disk access is left to the caller.
 */
#include "shell/zoom/zoom_levels.h"

#include <glib.h>

#include <array>
#include <cmath>

#include "util/owned.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

constexpr std::array<double, 13> kSteps = {0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                           1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// Far below the smallest gap between steps (0.05), so a level that is slightly off still counts as
// its step.
constexpr double kTolerance = 0.005;
constexpr const char* kKey = "level";

using KeyFilePtr = util::Owned<GKeyFile, g_key_file_free>;

KeyFilePtr parse(const std::string& text) {
    KeyFilePtr file(g_key_file_new());
    if (!text.empty() &&
        !g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        file.reset(g_key_file_new());  // a broken file is replaced, not kept half-read
    return file;
}

}  // namespace

double zoom_step_in(double level) {
    for (double step : kSteps)
        if (step > level + kTolerance) return step;
    return kSteps.back();
}

double zoom_step_out(double level) {
    // Searched from the top, so the first hit is the nearest lower step: 1.0 gives 0.9, while 0.5
    // finds none.
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < level - kTolerance) return *it;
    return kSteps.front();
}

std::optional<double> read_zoom_level(const std::string& text, const std::string& label) {
    KeyFilePtr file = parse(text);
    util::GCharPtr value(g_key_file_get_value(file.get(), label.c_str(), kKey, nullptr));
    if (!value) return std::nullopt;
    char* end = nullptr;
    const double level = g_ascii_strtod(value.get(), &end);
    // The whole value must be a number: "1.1x" leaves end short of the NUL and is refused.
    if (end == value.get() || *end != '\0' || !std::isfinite(level)) return std::nullopt;
    for (double step : kSteps)
        if (std::fabs(step - level) < kTolerance) return step;
    return std::nullopt;
}

std::string write_zoom_level(const std::string& text, const std::string& label, double level) {
    KeyFilePtr file = parse(text);
    char number[G_ASCII_DTOSTR_BUF_SIZE];
    // Ignores the locale, so the decimal point stays the dot that g_ascii_strtod reads back.
    g_ascii_formatd(number, sizeof number, "%.2f", level);
    g_key_file_set_value(file.get(), label.c_str(), kKey, number);
    gsize length = 0;
    util::GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    return data ? std::string(data.get(), length) : std::string();
}

}  // namespace shell
