/*
 * Computes luminance and contrast by the WCAG formulas, and replaces a text colour that contrasts
 * too little with black or white.
 */
#include "shell/recovery/text_contrast.h"

#include <algorithm>
#include <cmath>

namespace shell {

namespace {
double linear(double channel) {
    channel = std::clamp(channel, 0.0, 1.0);
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
}  // namespace

double relative_luminance(const Colour& c) {
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast_ratio(const Colour& a, const Colour& b) {
    const double la = relative_luminance(a), lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Colour readable_text_colour(const Colour& background, const Colour& preferred) {
    if (contrast_ratio(background, preferred) >= kReadableContrast) return preferred;
    const Colour black{0, 0, 0}, white{1, 1, 1};
    // One of the two is sure to reach 4.5: at the worst background luminance, about 0.18, both
    // give roughly 4.58.
    return contrast_ratio(background, black) >= contrast_ratio(background, white) ? black : white;
}

}  // namespace shell
