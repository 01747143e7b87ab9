#pragma once
// The state of the lock keys that the status bar's indicators show.

#include <optional>

namespace kestrin {

struct CKeyboardLocks {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    bool kanaLock = false;
    bool operator==(const CKeyboardLocks&) const = default;
};

// The current state where the platform can tell (X11, through the keyboard extension's named
// indicators); nullopt elsewhere (Wayland, the offscreen platform), and the indicators then
// stay blank. Requires the application object of the window system to exist.
std::optional<CKeyboardLocks> QueryKeyboardLocks();

} // namespace kestrin
