// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Desktop.h"

#include <QList>
#include <QRect>
#include <memory>
#include <optional>

namespace testsupport {

// A real system tray in the private desktop session: Debian's trayer, an XEmbed tray
// (the _NET_SYSTEM_TRAY protocol) in a panel along the top of the screen. Tests that want
// a tray start one, and may start it after the program whose icon it should hold.
//
// Checked by hand (trayer 1.1.8 under openbox): the panel is a client window of class
// "trayer" named "panel"; each docked icon is the program's own window, reparented into a
// frame inside the panel, and keeps its WM_CLASS and _NET_WM_PID.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Starts trayer, a panel `height` pixels high, and waits until it owns the tray selection
    // of screen 0.
    bool start(int timeoutMs = 15000, int height = 24);
    void stop();
    bool isRunning() const;
    quint64 panel() const { return m_panel; }

    // The icon windows docked now; pid 0: every program's.
    QList<quint64> icons(qint64 pid = 0) const;
    std::optional<quint64> waitForIcon(qint64 pid, int timeoutMs = 10000) const;

    // Whether any program owns the tray selection (another tray host, for one).
    static bool trayOwned();

private:
    std::unique_ptr<ChildProcess> m_process;
    quint64 m_panel = 0;
};

} // namespace testsupport
