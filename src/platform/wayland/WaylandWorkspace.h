// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <memory>

namespace platform::wayland {

// The frontmost application on Wayland, where a client cannot see other clients' windows:
//   - sway: its IPC socket ($SWAYSOCK) names the focused window, its process and app id,
//     and focuses a window on request;
//   - everywhere: the accessibility bus's frame in state ACTIVE, with its process id (Qt
//     marks widgets focused even in inactive windows, so the active frame comes first).
//     Re-activation waits for the compositor to hand the focus back when the popup hides,
//     checks that it did, and otherwise asks what the compositor offers (KWin: a script
//     that activates the process's window).
class WaylandWorkspace final : public Workspace {
public:
    enum class Control { None, Sway, KWin };

    WaylandWorkspace();
    ~WaylandWorkspace() override;

    Control control() const;
    std::optional<RunningApplication> frontmostApplication() override;
    void activate(const RunningApplication& app) override;
    void openUrl(const QUrl& url) override;

    // Whether the process holds the master side of a pseudo-terminal: a terminal emulator,
    // to which no synthetic key may go.
    static bool holdsPseudoTerminalMaster(qint64 pid);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform::wayland
