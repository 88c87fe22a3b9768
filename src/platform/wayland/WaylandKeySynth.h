// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeySynth.h"

#include <QString>
#include <memory>

namespace platform::wayland {

class Connection;

// Synthetic keys through the compositor's own input protocols:
//   - zwp_virtual_keyboard_v1 (wlroots compositors): a keyboard of Quorvel's own with a full
//     keymap, so the keys it sends carry nothing the user still holds;
//   - org_kde_kwin_fake_input (KWin): offered only to a program whose desktop file lists it
//     under X-KDE-Wayland-Interfaces.
// Keys go to the window that has the keyboard focus.
class WaylandKeySynth final : public KeySynth {
public:
    enum class Road { None, VirtualKeyboard, FakeInput };

    explicit WaylandKeySynth(std::shared_ptr<Connection> connection);
    ~WaylandKeySynth() override;

    Road road() const;
    bool postControlChord(int keyCode) override;
    // A key by its evdev code with the given evdev modifier keys held, for tests and the
    // key chords of other roads.
    bool postKey(quint32 evdevKey, const QList<quint32>& heldModifiers);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform::wayland
