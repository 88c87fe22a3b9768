// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Processes.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

namespace testsupport {

// An X server of the test's own beside the session's, for desktops the session's 1280 × 800
// screen cannot be: Xvfb with a large screen cut into monitors (RandR 1.5 monitors, as
// `xrandr --setmonitor` makes them for a desktop of virtual screens), an Xft.dpi as a
// desktop's settings daemon would publish it, and openbox. While it runs, DISPLAY points at it,
// so the programs a test starts and the desktop helpers (xdotool, import, the window queries)
// all go there; the session bus, the accessibility bus and the keyring stay the session's.
//
// Checked by hand (Xvfb 21.1, Qt 6.4): Qt makes one screen of each monitor, at its place in
// device pixels; with Xft.dpi 144 each screen has a device pixel ratio of 1.5 and a size in
// Qt's coordinates of its size in pixels divided by 1.5, its corner where the monitor's is.
class PrivateDisplay {
public:
    struct Monitor {
        QString name;
        QRect geometry; // device pixels
    };

    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts the server with a screen of `size`, splits it into the monitors (none: one monitor
    // of the whole screen), sets Xft.dpi (0: none), starts the window manager and points
    // DISPLAY at it. False, with a warning, when any step fails.
    bool start(const QSize& size, const QList<Monitor>& monitors = {}, int xftDpi = 0);
    void stop();
    QString name() const { return m_name; }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_windowManager;
    QString m_name;
    QByteArray m_previousDisplay;
    bool m_displaySet = false;
};

} // namespace testsupport
