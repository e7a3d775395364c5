#pragma once
// The launcher's token of this launch, and how it travels to the running
// instance: as the platform data of org.freedesktop.Application.Activate, a
// dictionary with "activation-token" and "desktop-startup-id".

#include <gio/gio.h>

#include <string>

#include "shell/window/activation_token.h"

namespace single_instance {

inline constexpr const char* kApplicationInterface = "org.freedesktop.Application";
inline constexpr const char* kActivateMethod = "Activate";

// Reads XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID (values that are empty or
// not UTF-8 count as absent). Call it before the toolkit starts, which
// consumes DESKTOP_STARTUP_ID. The activation token is removed from the
// environment so that child processes do not inherit it; when no startup id
// is set, the token becomes the startup id, the only one that GTK 3 reads, so
// that a first instance's window takes the focus with it.
shell::ActivationToken take_launch_token();
// The same, leaving the environment as it is.
shell::ActivationToken read_launch_token();

// A new floating "a{sv}" with the token's non-empty fields.
GVariant* platform_data(const shell::ActivationToken& token);
// Reads the two fields from an "a{sv}"; other keys and values of other types
// are ignored.
shell::ActivationToken token_from_platform_data(GVariant* platform_data);

// The token that Activate brought, kept for the ExecuteCallback that the same
// launch sends next on the same connection. A call from any other
// connection gets no token, and either call forgets what an earlier one left.
class PendingToken {
public:
    void remember(const std::string& sender, shell::ActivationToken token) {
        sender_ = sender;
        token_ = std::move(token);
    }
    shell::ActivationToken take(const std::string& sender) {
        shell::ActivationToken token;
        if (!sender_.empty() && sender == sender_) token = std::move(token_);
        sender_.clear();
        token_ = {};
        return token;
    }

private:
    std::string sender_;
    shell::ActivationToken token_;
};

}  // namespace single_instance
