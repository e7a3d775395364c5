#pragma once
// Text that stays readable on a colour the page or the record chose: the
// WCAG contrast ratio, and the text colour to use on a background.

namespace shell {

struct Colour {
    double red = 0, green = 0, blue = 0;  // 0..1, sRGB
};

// WCAG 2 relative luminance and contrast ratio (1 to 21).
double relative_luminance(const Colour& colour);
double contrast_ratio(const Colour& a, const Colour& b);

// The smallest ratio that normal-sized text needs (WCAG AA).
inline constexpr double kReadableContrast = 4.5;

// `preferred` (the theme's text colour) when it reads on `background` with at
// least kReadableContrast; otherwise black or white, whichever reads better.
Colour readable_text_colour(const Colour& background, const Colour& preferred);

}  // namespace shell
