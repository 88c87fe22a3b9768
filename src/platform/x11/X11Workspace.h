// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <memory>

namespace platform {

namespace x11 {
class Connection;
}

// EWMH: the window manager's _NET_ACTIVE_WINDOW names the frontmost application; the X
// server tells its process.
class X11Workspace final : public Workspace {
public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() override;
    // A _NET_ACTIVE_WINDOW request with a fresh timestamp: window managers refuse stale ones.
    void activate(const RunningApplication& app) override;
    // Web addresses only (http, https): the address may come from a server's reply, and the
    // desktop would run whatever handler another scheme names.
    void openUrl(const QUrl& url) override;
    // The client window's place on the root window, grown by the frame the window manager
    // draws around it (_NET_FRAME_EXTENTS).
    std::optional<QRect> windowFrame(const RunningApplication& app) override;

    // Whether a WM_CLASS part names a well-known terminal emulator (case-insensitive).
    static bool isTerminalClass(const QString& wmClass);
    // Whether the process holds a pseudo-terminal master open: what a terminal emulator does,
    // whatever it is called.
    static bool holdsPseudoTerminalMaster(qint64 pid);

private:
    std::shared_ptr<x11::Connection> m_connection;
};

} // namespace platform
