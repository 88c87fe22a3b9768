// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Key events as the shortcut logic sees them: a physical key position and modifier flags.
namespace keys {
inline constexpr int KeyA = 0; // the A key position
inline constexpr int KeyH = 4; // the H key position
inline constexpr int KeyC = 8;
inline constexpr int KeyV = 9;
inline constexpr uint64_t FlagCapsLock = 0x10000;
inline constexpr uint64_t FlagShift = 0x20000;
inline constexpr uint64_t FlagControl = 0x40000;
inline constexpr uint64_t FlagOption = 0x80000;   // Alt
inline constexpr uint64_t FlagCommand = 0x100000; // Super
inline constexpr uint64_t FlagNumPad = 0x200000;  // Num Lock on
} // namespace keys

struct KeyEvent {
    int keyCode = 0;
    uint64_t flags = 0;
};

// A system-wide key-down tap. The handler returns true to swallow the event.
class KeyboardTap {
public:
    virtual ~KeyboardTap() = default;
    // Installs the tap; false when it cannot be created. Main thread only.
    virtual bool start(std::function<bool(const KeyEvent&)> handler) = 0;
};

} // namespace platform
