#include <gtest/gtest.h>

#include "shell/find/find_matches.h"
#include "shell/keys/key_actions.h"

namespace {

using shell::KeyAction;
using shell::KeyPlace;
using shell::KeyPress;

constexpr uint32_t F3 = 0xffc0, F5 = 0xffc2, Return = 0xff0d, KP_Enter = 0xff8d, Escape = 0xff1b,
                   Reload = 0x1008ff73, F4 = 0xffc1, Tab = 0xff09, F11 = 0xffc8;

// The letters c, s, a and w in modifiers set the four flags after keyval, in that order; key('R',
// "cs") sets the first two. Letters may come in any order, and others are ignored.
KeyPress key(uint32_t keyval, const char* modifiers = "") {
    const std::string m = modifiers;
    return KeyPress{keyval, m.find('c') != std::string::npos, m.find('s') != std::string::npos,
                    m.find('a') != std::string::npos, m.find('w') != std::string::npos};
}

TEST(KeyActions, TheKeysOnThePage) {
    struct Case {
        KeyPress press;
        KeyAction action;
    } cases[] = {
        {key(F5), KeyAction::Reload},
        {key('r', "c"), KeyAction::Reload},
        {key('R', "c"), KeyAction::Reload},  // Caps Lock
        {key(Reload), KeyAction::Reload},
        {key(F5, "s"), KeyAction::ReloadBypassingCache},
        {key('R', "cs"), KeyAction::ReloadBypassingCache},
        {key(F5, "c"), KeyAction::ReloadBypassingCache},
        {key(F5, "cs"), KeyAction::ReloadBypassingCache},
        {key('f', "c"), KeyAction::OpenFind},
        {key('F', "c"), KeyAction::OpenFind},
        {key(F3), KeyAction::FindNext},
        {key(F3, "s"), KeyAction::FindPrevious},
        {key('p', "c"), KeyAction::Print},
        {key(F11), KeyAction::ToggleFullscreen},
        // Not ours: the page's, the desktop's or nobody's.
        {key('r'), KeyAction::None},
        {key('f'), KeyAction::None},
        {key('F', "cs"), KeyAction::None},
        {key('P', "cs"), KeyAction::None},
        {key(F5, "a"), KeyAction::None},
        {key('r', "ca"), KeyAction::None},
        {key('p', "cw"), KeyAction::None},
        {key(F3, "c"), KeyAction::None},
        {key(F4), KeyAction::None},
        {key(Return), KeyAction::None},
        {key(Escape), KeyAction::None},
        {key(Tab, "c"), KeyAction::None},
        {key(F11, "s"), KeyAction::None},
        {key(F11, "a"), KeyAction::None},
        {key(F11, "w"), KeyAction::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::key_action(c.press, KeyPlace::Page), c.action)
            << std::hex << c.press.keyval << " ctrl " << c.press.control << " shift " << c.press.shift
            << " alt " << c.press.alt << " super " << c.press.other;
}

TEST(KeyActions, TheFindBarAndTheErrorView) {
    struct Case {
        KeyPress press;
        KeyPlace place;
        KeyAction action;
    } cases[] = {
        {key(Return), KeyPlace::FindEntry, KeyAction::FindNext},
        {key(KP_Enter), KeyPlace::FindEntry, KeyAction::FindNext},
        {key(Return, "s"), KeyPlace::FindEntry, KeyAction::FindPrevious},
        {key(F3), KeyPlace::FindEntry, KeyAction::FindNext},
        {key(F3, "s"), KeyPlace::FindEntry, KeyAction::FindPrevious},
        {key(Escape), KeyPlace::FindEntry, KeyAction::CloseFind},
        {key('f', "c"), KeyPlace::FindEntry, KeyAction::OpenFind},
        {key('r', "c"), KeyPlace::FindEntry, KeyAction::Reload},
        {key('p', "c"), KeyPlace::FindEntry, KeyAction::Print},
        {key(Return, "c"), KeyPlace::FindEntry, KeyAction::None},
        {key(Escape, "s"), KeyPlace::FindEntry, KeyAction::None},
        {key('a', "c"), KeyPlace::FindEntry, KeyAction::None},  // the entry's own
        // A focused button takes Return and space itself.
        {key(Return), KeyPlace::FindBar, KeyAction::None},
        {key(Escape), KeyPlace::FindBar, KeyAction::CloseFind},
        {key(F3, "s"), KeyPlace::FindBar, KeyAction::FindPrevious},
        {key(F5, "s"), KeyPlace::FindBar, KeyAction::ReloadBypassingCache},
        // The error view has no page to search or print.
        {key(F5), KeyPlace::ErrorView, KeyAction::Reload},
        {key('r', "c"), KeyPlace::ErrorView, KeyAction::Reload},
        {key('R', "cs"), KeyPlace::ErrorView, KeyAction::ReloadBypassingCache},
        {key('f', "c"), KeyPlace::ErrorView, KeyAction::None},
        {key('p', "c"), KeyPlace::ErrorView, KeyAction::None},
        {key(F3), KeyPlace::ErrorView, KeyAction::None},
        {key(Escape), KeyPlace::ErrorView, KeyAction::None},
        // F11 is the way out of fullscreen wherever the focus is.
        {key(F11), KeyPlace::ErrorView, KeyAction::ToggleFullscreen},
        {key(F11), KeyPlace::FindEntry, KeyAction::ToggleFullscreen},
        {key(F11), KeyPlace::FindBar, KeyAction::ToggleFullscreen},
        {key(F11, "c"), KeyPlace::ErrorView, KeyAction::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::key_action(c.press, c.place), c.action)
            << std::hex << c.press.keyval << " place " << static_cast<int>(c.place);
}

// Turns a status into one comparable string: empty for Nothing, "none" for NoMatches, otherwise
// position/total, with "+" when there are more matches than the total says.
std::string text(const shell::FindMatches& matches) {
    auto s = matches.status();
    switch (s.kind) {
        case shell::FindMatches::Status::Kind::Nothing: return "";
        case shell::FindMatches::Status::Kind::NoMatches: return "none";
        default: return std::to_string(s.current) + "/" + std::to_string(s.total) + (s.more ? "+" : "");
    }
}

TEST(FindMatches, FollowsTheStepsAndWrapsAround) {
    shell::FindMatches m;
    EXPECT_EQ(text(m), "");
    m.step(true);  // nothing searched yet
    EXPECT_EQ(text(m), "");
    // Starting a search shows nothing by itself; the status changes once an answer arrives.
    m.begin_search();
    EXPECT_EQ(text(m), "");
    // The first answer after begin_search() puts the position at 1. A later found() for the same
    // search must keep it, or each step would jump back to the first match.
    m.found(3);
    EXPECT_EQ(text(m), "1/3");
    m.step(true);
    m.found(3);  // the step's own answer changes nothing
    EXPECT_EQ(text(m), "2/3");
    // From 2/3 the first step reaches 3/3 and the second wraps to 1/3.
    m.step(true);
    m.step(true);
    EXPECT_EQ(text(m), "1/3");
    // Backwards from the first match wraps to the last, 1/3 to 3/3.
    m.step(false);
    EXPECT_EQ(text(m), "3/3");
    // The page lost matches: the position stays within them.
    m.counted(2);
    EXPECT_EQ(text(m), "2/2");
    // With no matches there is no position to move, so the step below has no effect, and a later
    // count of 4 starts at 1/4.
    m.counted(0);
    EXPECT_EQ(text(m), "none");
    m.step(true);
    EXPECT_EQ(text(m), "none");
    m.counted(4);
    EXPECT_EQ(text(m), "1/4");

    // A new text starts again at the first match; one with none says so.
    m.begin_search();
    m.not_found();
    EXPECT_EQ(text(m), "none");
    m.begin_search();
    // The total is capped at kMaxCounted: 1005 matches read as 1000 with a "+".
    m.found(shell::FindMatches::kMaxCounted + 5);
    EXPECT_EQ(text(m), "1/1000+");
    // Wrapping backwards uses the capped total, so it lands on 1000, not 1005.
    m.step(false);
    EXPECT_EQ(text(m), "1000/1000+");

    // Closed: late answers of the old search show nothing.
    m.clear();
    m.found(2);
    m.not_found();
    m.counted(2);
    EXPECT_EQ(text(m), "");
}

// Backwards one match at a time, wrapping at the first; with no matches a
// step moves nowhere.
TEST(FindMatches, StepsBackOneAtATime) {
    shell::FindMatches m;
    m.begin_search();
    m.found(3);
    const char* expected[] = {"3/3", "2/3", "1/3", "3/3"};
    for (const char* position : expected) {
        m.step(false);
        EXPECT_EQ(text(m), position);
    }
    m.begin_search();
    m.not_found();
    m.step(true);
    EXPECT_EQ(m.status().current, 0u);
    m.step(false);
    EXPECT_EQ(m.status().current, 0u);
    EXPECT_EQ(text(m), "none");
}

}  // namespace
