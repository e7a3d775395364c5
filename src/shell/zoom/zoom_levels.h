#pragma once
// Page zoom in fixed steps from 50 % to 300 %, and the small key file that
// remembers each window's level across runs.

#include <optional>
#include <string>

namespace shell {

inline constexpr double kDefaultZoom = 1.0;

// The next step up or down from any level (a level between steps goes to
// the neighbouring step); stays at 50 % and 300 % at the ends.
double zoom_step_in(double level);
double zoom_step_out(double level);

// The saved level of a window, when the file names one that is a step.
// Anything else (unreadable, out of range, not a number) gives nullopt.
std::optional<double> read_zoom_level(const std::string& key_file_text, const std::string& label);
// The file's text with the window's level set; other windows' levels kept.
std::string write_zoom_level(const std::string& key_file_text, const std::string& label,
                             double level);

}  // namespace shell
