// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

// Modifier flags of key events as the shortcut logic sees them, and the key positions the
// synthetic copy and paste use.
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

// A key press: the key as Qt names it (Qt::Key_H) and the modifier flags held.
struct KeyEvent {
    int key = 0;
    uint64_t flags = 0;
};

// What became of the shortcut on this desktop.
struct ShortcutStatus {
    enum class State {
        Off,          // no tap (not started, or no way to take keys here)
        Binding,      // asked for; the desktop has not answered yet
        Bound,        // the keys reach Quorvel
        BoundOther,   // the desktop bound other keys for Quorvel: boundKeys
        Taken,        // another program holds the keys: holder, where the desktop tells
        BindYourself, // the desktop lets no program bind keys: hint says how to bind the
                      // command `quorvel --rewrite` there
    };
    State state = State::Off;
    QString holder;    // Taken: "KWin: Walk Through Windows"; empty where nobody tells
    QString boundKeys; // BoundOther: the keys as the desktop writes them
    QString hint;      // BindYourself: the line or the steps, for the keys asked for

    bool operator==(const ShortcutStatus&) const = default;
};

// A system-wide tap for the global shortcut. The handler returns true to swallow the event.
// Main thread only.
class KeyboardTap {
public:
    virtual ~KeyboardTap() = default;
    // Installs the tap for the keys set last (Ctrl+Alt+H until others are set); false when it
    // cannot be created, or the keys cannot be taken.
    virtual bool start(std::function<bool(const KeyEvent&)> handler) = 0;
    // Moves the shortcut to other keys at once: the old ones are released, the new ones
    // taken. Before start() the keys are only remembered.
    virtual void setShortcut(QKeyCombination keys) = 0;
    // While suspended no key is taken, so that the settings window can record any
    // combination, the current one included.
    virtual void setSuspended(bool suspended) = 0;
    virtual ShortcutStatus status() const = 0;
    // Called on the main thread each time status() changes; one handler at a time.
    virtual void setStatusHandler(std::function<void()> handler) = 0;
};

} // namespace platform
