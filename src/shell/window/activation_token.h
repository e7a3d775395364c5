#pragma once
// What a launcher hands to the program it starts, so that the window it shows
// may take the focus: an xdg-activation token on Wayland (XDG_ACTIVATION_TOKEN)
// and a startup-notification id on X11 (DESKTOP_STARTUP_ID, which Wayland
// launchers set to the same token). A later launch forwards both to the
// running instance. No GTK here.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace shell {

struct ActivationToken {
    std::string activation_token;  // XDG_ACTIVATION_TOKEN
    std::string startup_id;        // DESKTOP_STARTUP_ID

    bool empty() const { return activation_token.empty() && startup_id.empty(); }
    // The token to activate a Wayland surface with.
    const std::string& wayland_token() const {
        return activation_token.empty() ? startup_id : activation_token;
    }
    bool operator==(const ActivationToken&) const = default;
};

// The X server time of the launcher's user action, from the "_TIME<n>" suffix
// of a startup-notification id. None when the id carries no time, or 0
// (which X reserves for "the current time").
inline std::optional<uint32_t> startup_id_time(const std::string& startup_id) {
    const auto at = startup_id.rfind("_TIME");
    if (at == std::string::npos) return std::nullopt;
    const char* digits = startup_id.c_str() + at + 5;
    if (*digits < '0' || *digits > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace shell
