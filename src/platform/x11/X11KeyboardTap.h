// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardTap.h"

#include <memory>
#include <vector>

union _XEvent;

namespace platform {

namespace x11 {
class Connection;
}

// A passive grab of Control+Alt+H on the root window. X has no listen-only tap: only the
// grabbed combination reaches Quorvel, and every grabbed press is swallowed whatever the
// handler answers (replaying it would mean freezing the keyboard until the handler returns).
// Key releases are not delivered.
class X11KeyboardTap final : public KeyboardTap {
public:
    X11KeyboardTap();
    ~X11KeyboardTap() override;

    // False when every grab was refused (another program holds the combination) or there is
    // no X server.
    bool start(std::function<bool(const KeyEvent&)> handler) override;

private:
    struct Grab {
        int keycode;
        unsigned int modifiers;
    };
    bool grab();
    void ungrab();
    void handleEvent(_XEvent& event);

    std::shared_ptr<x11::Connection> m_connection;
    std::function<bool(const KeyEvent&)> m_handler;
    std::vector<Grab> m_grabs;
    int m_keycode = 0;
    unsigned int m_numLockMask = 0;
    int m_listener = 0;
};

} // namespace platform
