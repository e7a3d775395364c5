#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/window/activation_token.h"
#include "hand_over/launch_token.h"

namespace {

using shell::ActivationToken;

// What follows the last _TIME must be digits up to the end of the id, with a value from 1 to
// 4294967295. The rows with "12x", "-5" and " 5" matter because strtoul() would accept each of
// them at least in part.
TEST(LaunchToken, TimeOfAStartupId) {
    struct Case {
        const char* id;
        std::optional<uint32_t> time;
    } cases[] = {
        {"gnome-shell-1234-host-dorrant-1_TIME5678", 5678u},
        {"_TIME42", 42u},
        {"a_TIME1_b_TIME99", 99u},          // the last one counts
        {"launcher_TIME4294967295", 4294967295u},
        {"launcher_TIME4294967296", std::nullopt},  // beyond 32 bits
        {"launcher_TIME0", std::nullopt},           // "current time" is no launch time
        {"launcher_TIME", std::nullopt},
        {"launcher_TIME12x", std::nullopt},
        {"launcher_TIME-5", std::nullopt},
        {"launcher_TIME 5", std::nullopt},
        {"c9f0a6b2-wayland-token", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::startup_id_time(c.id), c.time) << c.id;
}

TEST(LaunchToken, PlatformDataRoundTripAndForeignData) {
    const ActivationToken both{"tok-1", "id_TIME7"};
    // Covers both fields, either one alone and neither, so the variant should hold 2, 1, 1 and 0
    // entries.
    for (const ActivationToken& token : {both, ActivationToken{"tok-2", ""},
                                          ActivationToken{"", "x_TIME3"}, ActivationToken{}}) {
        // Sinking gives the test a reference of its own, released by the unref at the end of the
        // round.
        GVariant* data = g_variant_ref_sink(single_instance::platform_data(token));
        EXPECT_TRUE(g_variant_is_of_type(data, G_VARIANT_TYPE("a{sv}")));
        EXPECT_EQ(single_instance::token_from_platform_data(data), token);
        // Empty fields are left out, as GApplication peers do.
        EXPECT_EQ(g_variant_n_children(data),
                  size_t(!token.activation_token.empty()) + size_t(!token.startup_id.empty()));
        g_variant_unref(data);
    }
    // Values of another type and unknown keys are ignored; a wrong container yields nothing.
    GVariant* odd = g_variant_ref_sink(g_variant_new_parsed(
        "{'activation-token': <uint32 5>, 'desktop-startup-id': <'s_TIME1'>, 'pwd': <'/'>}"));
    // The wrongly typed activation token counts as absent, but the valid startup id beside it is
    // still read.
    EXPECT_EQ(single_instance::token_from_platform_data(odd), (ActivationToken{"", "s_TIME1"}));
    g_variant_unref(odd);
    GVariant* wrong = g_variant_ref_sink(g_variant_new_string("activation-token"));
    EXPECT_TRUE(single_instance::token_from_platform_data(wrong).empty());
    g_variant_unref(wrong);
    // A null variant is allowed and means no token.
    EXPECT_TRUE(single_instance::token_from_platform_data(nullptr).empty());
}

TEST(LaunchToken, WaylandTokenPrefersTheActivationToken) {
    EXPECT_EQ((ActivationToken{"a", "b"}).wayland_token(), "a");
    EXPECT_EQ((ActivationToken{"", "b"}).wayland_token(), "b");
}

// An unset startup id is filled from a valid activation token for GTK, yet the returned token
// reports what was there before: "tok" alone returns {"tok", ""} and leaves DESKTOP_STARTUP_ID as
// "tok". An id that was already set stays as it is.
TEST(LaunchToken, TakenFromTheEnvironment) {
    struct Case {
        const char* activation;  // nullptr: unset
        const char* startup;
        ActivationToken token;
        const char* startup_after;  // what GTK will read
    } cases[] = {
        {"tok", "tok", {"tok", "tok"}, "tok"},
        {"tok", nullptr, {"tok", ""}, "tok"},           // GTK 3 reads only the startup id
        {nullptr, "id_TIME9", {"", "id_TIME9"}, "id_TIME9"},
        {"tok", "other_TIME3", {"tok", "other_TIME3"}, "other_TIME3"},
        {"", "", {}, ""},
        {nullptr, nullptr, {}, nullptr},
        {"bad\xff", nullptr, {}, nullptr},              // not UTF-8: absent
    };
    for (const auto& c : cases) {
        // Both variables are set or unset in each row, because the call under test changes them
        // and leftovers would reach the next row.
        if (c.activation) g_setenv("XDG_ACTIVATION_TOKEN", c.activation, TRUE);
        else g_unsetenv("XDG_ACTIVATION_TOKEN");
        if (c.startup) g_setenv("DESKTOP_STARTUP_ID", c.startup, TRUE);
        else g_unsetenv("DESKTOP_STARTUP_ID");
        EXPECT_EQ(single_instance::take_launch_token(), c.token);
        // Child processes (the web process) must not inherit the token.
        EXPECT_EQ(g_getenv("XDG_ACTIVATION_TOKEN"), nullptr);
        const char* startup = g_getenv("DESKTOP_STARTUP_ID");
        // "<unset>" keeps a missing variable apart from an empty one, which the table expects in
        // different rows, and avoids building a std::string from null.
        EXPECT_EQ(startup ? std::string(startup) : "<unset>",
                  c.startup_after ? std::string(c.startup_after) : "<unset>");
    }
    // The activation variable needs no cleanup, as take_launch_token() has already removed it.
    g_unsetenv("DESKTOP_STARTUP_ID");
}

// There is a single slot, holding a token and its sender's bus name. remember() overwrites it, and
// take() empties it even when the name doesn't match, so an old token can't be paired with a later
// launch.
TEST(LaunchToken, OnlyTheSameConnectionGetsThePendingToken) {
    single_instance::PendingToken pending;
    EXPECT_TRUE(pending.take(":1.5").empty());
    pending.remember(":1.5", {"tok", "id"});
    EXPECT_TRUE(pending.take(":1.6").empty());      // another peer's hand-off
    EXPECT_TRUE(pending.take(":1.5").empty());      // and it is gone after any hand-off
    pending.remember(":1.7", {"t7", ""});
    pending.remember(":1.8", {"t8", ""});
    EXPECT_TRUE(pending.take(":1.7").empty());      // replaced by the later Activate
    pending.remember(":1.9", {"t9", "i9"});
    // The one successful pairing: the same name, with no other call in between.
    EXPECT_EQ(pending.take(":1.9"), (ActivationToken{"t9", "i9"}));
    EXPECT_TRUE(pending.take(":1.9").empty());      // used once
    // The names are equal here, but an empty one must not count as a match.
    pending.remember("", {"t", ""});
    EXPECT_TRUE(pending.take("").empty());          // no sender, no pairing
}

// Only a dictionary of variants is platform data: a dictionary of strings,
// even with the right keys, is another peer's data and yields nothing.
TEST(LaunchToken, PlatformDataOfAnotherTypeYieldsNothing) {
    for (const char* text : {"{'activation-token': 'tok', 'desktop-startup-id': 'id_TIME1'}",
                             "[<'tok'>]", "('activation-token', <'tok'>)", "@a{sv} {}"}) {
        GVariant* data = g_variant_ref_sink(g_variant_new_parsed(text));
        EXPECT_TRUE(single_instance::token_from_platform_data(data).empty()) << text;
        g_variant_unref(data);
    }
}

}  // namespace
