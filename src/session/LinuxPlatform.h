// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"

#include <memory>

namespace platform {

// Owns the backends of an X11 session: X11 (EWMH, XTest, key grab, clipboard), AT-SPI,
// Secret Service, HTTP on libcurl, the tray host, Qt's main queue and alerts. Create after
// QApplication.
class LinuxPlatform {
public:
    LinuxPlatform();
    ~LinuxPlatform();
    const Platform& platform() const { return m_platform; }

private:
    struct Backends;
    std::unique_ptr<Backends> m_backends;
    Platform m_platform;
};

} // namespace platform
