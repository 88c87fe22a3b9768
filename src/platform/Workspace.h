// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {

// One application as the window manager sees it: the owner of a top-level window.
struct RunningApplication {
    qint64 pid = 0;        // the window's process; 0 when neither the server nor the window says
    QString localizedName; // human name (WM_CLASS class or _NET_WM_NAME); may be empty
    QString wmClass;       // WM_CLASS class part, e.g. "Zenity", "XTerm"
    quint64 windowId = 0;  // the window that was active
    // A terminal emulator by what its process holds (a pseudo-terminal) or its class: keys and
    // text sent to it go to the program running inside, so it never gets a synthetic key or an
    // accessible write. An editor with a terminal pane holds one too: where the accessibility
    // bus names the focused element (an editable text, or a terminal), that decides instead.
    bool isTerminal = false;

    bool operator==(const RunningApplication&) const = default;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // The application owning the active window, or nothing (no active window).
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // Brings that application's recorded window to the front and gives it the focus.
    // Does nothing if the window is gone.
    virtual void activate(const RunningApplication& app) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // Where that application's recorded window lies on the desktop, its frame included, in
    // the window system's own pixels (device pixels, not Qt's scaled ones); nothing when the
    // window is gone or the window system does not tell (Wayland).
    virtual std::optional<QRect> windowFrame(const RunningApplication& app)
    {
        Q_UNUSED(app);
        return std::nullopt;
    }
};

} // namespace platform
