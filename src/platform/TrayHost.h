// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace platform {

// Whether the desktop shows tray icons at all: many do not (GNOME without an extension, most
// tiling window managers), and then Quorvel's menu has to be reached another way.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    // A host is running now.
    virtual bool isAvailable() = 0;
    // Called on the main thread each time isAvailable() changes; one handler at a time.
    virtual void setChangeHandler(std::function<void(bool available)> handler) = 0;
};

} // namespace platform
