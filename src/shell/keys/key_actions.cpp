#include "shell/keys/key_actions.h"

namespace shell {
namespace {

// X keysyms (X11/keysymdef.h, XF86keysym.h), kept here so this file needs no X or GDK header.
constexpr uint32_t kF3 = 0xffc0;
constexpr uint32_t kF5 = 0xffc2;
constexpr uint32_t kF11 = 0xffc8;
constexpr uint32_t kReturn = 0xff0d;
constexpr uint32_t kKeypadEnter = 0xff8d;
constexpr uint32_t kEscape = 0xff1b;
constexpr uint32_t kReloadKey = 0x1008ff73;  // XF86Reload, on keyboards that have one

// Letters compare case-blind: Shift, or Caps Lock, turns "r" into "R".
uint32_t lower(uint32_t keyval) { return keyval >= 'A' && keyval <= 'Z' ? keyval + ('a' - 'A') : keyval; }

// Keys that do the same wherever the focus is.
KeyAction anywhere(uint32_t key, bool control, bool shift) {
    if (control) {
        if (key == 'r') return shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
        if (shift) return key == kF5 ? KeyAction::ReloadBypassingCache : KeyAction::None;
        switch (key) {
            case kF5: return KeyAction::ReloadBypassingCache;
            case 'f': return KeyAction::OpenFind;
            case 'p': return KeyAction::Print;
            default: return KeyAction::None;
        }
    }
    switch (key) {
        case kF5: return shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
        case kReloadKey: return shift ? KeyAction::ReloadBypassingCache : KeyAction::Reload;
        case kF3: return shift ? KeyAction::FindPrevious : KeyAction::FindNext;
        default: return KeyAction::None;
    }
}

}  // namespace

KeyAction key_action(const KeyPress& press, KeyPlace place) {
    if (press.alt || press.other) return KeyAction::None;
    const uint32_t key = lower(press.keyval);
    if (key == kF11 && !press.control && !press.shift) return KeyAction::ToggleFullscreen;
    const KeyAction action = anywhere(key, press.control, press.shift);
    switch (place) {
        case KeyPlace::Page:
            return action;
        case KeyPlace::ErrorView:
            // There is no page to search or print; a reload is what Retry does.
            return action == KeyAction::Reload || action == KeyAction::ReloadBypassingCache
                       ? action
                       : KeyAction::None;
        case KeyPlace::FindEntry:
            if (!press.control && (key == kReturn || key == kKeypadEnter))
                return press.shift ? KeyAction::FindPrevious : KeyAction::FindNext;
            [[fallthrough]];
        case KeyPlace::FindBar:
            if (!press.control && !press.shift && key == kEscape) return KeyAction::CloseFind;
            return action;
    }
    return KeyAction::None;
}

}  // namespace shell
