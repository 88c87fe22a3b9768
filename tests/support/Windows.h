// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// X11 top-level windows of the desktop session, asked of the X server directly.
//
// Window manager: _NET_ACTIVE_WINDOW is absent on the root window until the
// first window has been focused. xdotool's getwindowgeometry reports wrong
// positions under openbox's reparenting; windowGeometry() asks the X server.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

// The first mapped top-level window (from _NET_CLIENT_LIST) whose title, WM_CLASS
// instance or WM_CLASS class matches the regular expression, and, when pid is not
// 0, whose _NET_WM_PID is pid.
std::optional<quint64> waitForWindow(const QString& nameOrClassRegex, int timeoutMs,
                                     qint64 pid = 0);
std::optional<quint64> activeWindow();
// Asks the window manager to activate the window and waits until it is active.
bool activateWindow(quint64 window, int timeoutMs = 5000);
bool waitForActiveWindow(quint64 window, int timeoutMs = 5000);
std::optional<qint64> windowPid(quint64 window);
QString windowName(quint64 window);
QStringList windowClass(quint64 window); // instance, class
// The client area in root-window coordinates.
std::optional<QRect> windowGeometry(quint64 window);
bool isMapped(quint64 window);
bool windowExists(quint64 window);
// The windows the window manager lists as clients (_NET_CLIENT_LIST: what task bars show),
// of the process with this pid when it is not 0.
QList<quint64> clientWindows(qint64 pid = 0);
// Asks the window manager to close the window, as its close button does (_NET_CLOSE_WINDOW).
bool requestClose(quint64 window);
// The name the window manager gives itself through _NET_SUPPORTING_WM_CHECK.
QString windowManagerName();

} // namespace testsupport
