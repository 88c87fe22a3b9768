// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Synthetic key presses, posted as the real keyboard would.
class KeySynth {
public:
    virtual ~KeySynth() = default;
    // Control+<key> (keys::KeyC, keys::KeyV, or keys::KeyA to select all): one key-down, one
    // key-up, with Control alone
    // held; modifiers the user still holds are released first. False when nothing was posted.
    virtual bool postControlChord(int keyCode) = 0;
    // Why no synthetic key can be sent on this desktop (worded for the user), empty when they
    // can. Then the copy and paste roads are off: only the accessibility bus reads and writes.
    virtual QString unavailableReason() const { return {}; }
};

} // namespace platform
