// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardTap.h"
#include "platform/Shortcut.h"

#include <memory>
#include <vector>

union _XEvent;

namespace platform {

namespace x11 {
class Connection;
}

// A passive grab of the shortcut on the root window, once for each combination of the lock
// keys. X has no listen-only tap: only the grabbed combination reaches Quorvel, and every
// grabbed press is swallowed whatever the handler answers (replaying it would mean freezing
// the keyboard until the handler returns). Key releases are not delivered.
class X11KeyboardTap final : public KeyboardTap {
public:
    X11KeyboardTap();
    ~X11KeyboardTap() override;

    // False when the keys could not be grabbed (another program holds them) or there is no X
    // server.
    bool start(std::function<bool(const KeyEvent&)> handler) override;
    void setShortcut(QKeyCombination keys) override;
    void setSuspended(bool suspended) override;
    ShortcutStatus status() const override { return m_status; }
    void setStatusHandler(std::function<void()> handler) override
    {
        m_statusHandler = std::move(handler);
    }

private:
    struct Grab {
        int keycode;
        unsigned int modifiers;
    };
    bool grab();
    void ungrab();
    void handleEvent(_XEvent& event);
    void setStatus(ShortcutStatus status);

    std::shared_ptr<x11::Connection> m_connection;
    std::function<bool(const KeyEvent&)> m_handler;
    std::function<void()> m_statusHandler;
    QKeyCombination m_keys = shortcut::defaultKeys();
    ShortcutStatus m_status;
    std::vector<Grab> m_grabs;
    int m_keycode = 0;
    unsigned int m_numLockMask = 0;
    int m_listener = 0;
    bool m_started = false;
    bool m_suspended = false;
};

} // namespace platform
