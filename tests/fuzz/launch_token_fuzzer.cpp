// The launch token as it reaches the running instance: the platform data of
// an Activate call, in its serialised form off the bus and of whatever type
// the caller sent, and the startup id's time.
// Input: a type selector byte, two token texts, then the serialised value.
#include <fuzzer/FuzzedDataProvider.h>

#include <gio/gio.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "hand_over/launch_token.h"
#include "oracle.h"
#include "shell/window/activation_token.h"
#include "util/glib_holders.h"

namespace {

using shell::ActivationToken;

// What a caller may send in place of the platform data.
constexpr std::array<const char*, 8> kTypes = {"a{sv}", "a{ss}", "a{sa{sv}}", "(a{sv})",
                                               "av",    "v",     "a{is}",     "a{ov}"};

bool valid_utf8(const std::string& text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

util::GVariantPtr from_wire(const char* type, const std::string& bytes) {
    util::GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
    // Not trusted: as the bus hands over what a peer sent.
    return util::GVariantPtr(
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type), data.get(), FALSE)));
}

// The entries of an "a{sv}" under `key` that hold a string: how many, and
// whether one of them is `value`.
struct Entries {
    int with_key = 0, strings = 0;
    bool holds = false;
};
Entries entries(GVariant* dictionary, const char* key, const std::string& value) {
    Entries found;
    const size_t count = g_variant_n_children(dictionary);
    for (size_t i = 0; i < count; ++i) {
        util::GVariantPtr entry(g_variant_get_child_value(dictionary, i));
        util::GVariantPtr name(g_variant_get_child_value(entry.get(), 0));
        if (std::string(g_variant_get_string(name.get(), nullptr)) != key) continue;
        ++found.with_key;
        util::GVariantPtr boxed(g_variant_get_child_value(entry.get(), 1));
        util::GVariantPtr inner(g_variant_get_variant(boxed.get()));
        if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_STRING)) continue;
        ++found.strings;
        if (g_variant_get_string(inner.get(), nullptr) == value) found.holds = true;
    }
    return found;
}

void check_field(GVariant* dictionary, const char* key, const std::string& field) {
    ORACLE(valid_utf8(field));
    const Entries found = entries(dictionary, key, field);
    if (!field.empty()) ORACLE(found.holds);
    if (found.strings == 0) ORACLE(field.empty());
    if (found.with_key == 1 && found.strings == 1) ORACLE(found.holds);
}

// Sent on by this instance and read back as the next one reads it.
ActivationToken round_trip(const ActivationToken& token) {
    util::GVariantPtr data(g_variant_ref_sink(single_instance::platform_data(token)));
    ORACLE(g_variant_is_of_type(data.get(), G_VARIANT_TYPE_VARDICT));
    const std::string wire(static_cast<const char*>(g_variant_get_data(data.get())),
                           g_variant_get_size(data.get()));
    return single_instance::token_from_platform_data(from_wire("a{sv}", wire).get());
}

// The time of a startup id, read here on its own terms: the decimal digits
// after the last "_TIME", and nothing after them.
std::optional<uint32_t> expected_time(const std::string& id) {
    const size_t at = id.rfind("_TIME");
    if (at == std::string::npos || at + 5 == id.size()) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = at + 5; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(id[i] - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return value == 0 ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(value));
}

void check_time(const std::string& id) {
    // A NUL ends the id as the environment would.
    const std::string text = id.substr(0, id.find('\0'));
    ORACLE(shell::startup_id_time(text) == expected_time(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const char* type = kTypes[provider.ConsumeIntegral<uint8_t>() % kTypes.size()];
    ActivationToken sent{provider.ConsumeRandomLengthString(256),
                         provider.ConsumeRandomLengthString(256)};
    const std::string wire = provider.ConsumeRemainingBytesAsString();

    check_time(sent.activation_token);
    check_time(sent.startup_id);

    // What a launcher can send arrives as it was sent.
    if (valid_utf8(sent.activation_token) && valid_utf8(sent.startup_id))
        ORACLE(round_trip(sent) == sent);

    // Whatever a caller sent: fields only from a dictionary of the right
    // type, each valid UTF-8 and as sent under its key, and sent on as read.
    util::GVariantPtr received = from_wire(type, wire);
    const ActivationToken token = single_instance::token_from_platform_data(received.get());
    if (!g_variant_is_of_type(received.get(), G_VARIANT_TYPE_VARDICT)) {
        ORACLE(token.empty());
    } else {
        check_field(received.get(), "activation-token", token.activation_token);
        check_field(received.get(), "desktop-startup-id", token.startup_id);
    }
    ORACLE(token.wayland_token().empty() == token.empty());
    ORACLE(round_trip(token) == token);
    check_time(token.startup_id);
    return 0;
}
