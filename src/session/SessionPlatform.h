// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "session/BackendChoice.h"

#include <memory>

namespace platform {

namespace wayland {
class Connection;
}

// The backends of this desktop session, chosen at start: the X11 ones in an X11 session, the
// Wayland ones (with AT-SPI, the keyring and the network as everywhere) where a Wayland
// compositor answers. Create after QApplication.
class SessionPlatform {
public:
    SessionPlatform();
    ~SessionPlatform();
    SessionPlatform(const SessionPlatform&) = delete;
    SessionPlatform& operator=(const SessionPlatform&) = delete;

    const Platform& platform() const { return m_platform; }
    const BackendChoice& choice() const { return m_choice; }

    // What this session offers, asked of the compositor (nullptr: none) and the session bus.
    static SessionFacts probe(wayland::Connection* compositor);

private:
    struct Backends;
    std::unique_ptr<Backends> d;
    Platform m_platform;
    BackendChoice m_choice;
};

} // namespace platform
