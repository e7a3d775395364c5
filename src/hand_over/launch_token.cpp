/*
 * Carries a launch's token from environment variables into a D-Bus dictionary and back.
 * take_launch_token builds on read_launch_token and then changes the environment, while
 * platform_data and token_from_platform_data are the two ends of the transfer and share the same
 * keys. An empty string stands for an absent value throughout.
 */
#include "hand_over/launch_token.h"

namespace single_instance {
namespace {

constexpr const char* kActivationTokenKey = "activation-token";
constexpr const char* kStartupIdKey = "desktop-startup-id";

std::string usable(const char* value) {
    if (!value || !*value || !g_utf8_validate(value, -1, nullptr)) return {};
    return value;
}

}  // namespace

shell::ActivationToken read_launch_token() {
    shell::ActivationToken token;
    token.activation_token = usable(g_getenv("XDG_ACTIVATION_TOKEN"));
    token.startup_id = usable(g_getenv("DESKTOP_STARTUP_ID"));
    return token;
}

shell::ActivationToken take_launch_token() {
    shell::ActivationToken token = read_launch_token();
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    // With activation token "t1" and no usable startup id, the variable becomes "t1", but the
    // returned token's startup_id stays empty.
    if (token.startup_id.empty() && !token.activation_token.empty())
        g_setenv("DESKTOP_STARTUP_ID", token.activation_token.c_str(), TRUE);
    return token;
}

GVariant* platform_data(const shell::ActivationToken& token) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    // Absent fields are left out rather than sent empty, so a token without values gives an empty
    // dictionary.
    if (!token.activation_token.empty())
        g_variant_builder_add(&builder, "{sv}", kActivationTokenKey,
                              g_variant_new_string(token.activation_token.c_str()));
    if (!token.startup_id.empty())
        g_variant_builder_add(&builder, "{sv}", kStartupIdKey,
                              g_variant_new_string(token.startup_id.c_str()));
    return g_variant_builder_end(&builder);
}

shell::ActivationToken token_from_platform_data(GVariant* data) {
    shell::ActivationToken token;
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) return token;
    const char* value = nullptr;
    // "&s" borrows the string from data without a copy, so there is nothing to free.
    if (g_variant_lookup(data, kActivationTokenKey, "&s", &value)) token.activation_token = value;
    value = nullptr;
    if (g_variant_lookup(data, kStartupIdKey, "&s", &value)) token.startup_id = value;
    return token;
}

}  // namespace single_instance
