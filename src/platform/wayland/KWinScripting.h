// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <memory>
#include <optional>

namespace platform::wayland {

class KWinReplies;

// KWin's scripting on the session bus (org.kde.KWin /Scripting): a script loaded from a
// temporary file, run once and unloaded. Scripts answer on a bus object of Quorvel's own,
// which believes only KWin's bus name.
class KWinScripting {
public:
    KWinScripting();
    ~KWinScripting();
    KWinScripting(const KWinScripting&) = delete;
    KWinScripting& operator=(const KWinScripting&) = delete;

    // The active window as KWin knows it, which covers programs the accessibility bus does
    // not (terminals such as foot, X11 programs); nullopt without KWin or an answer.
    std::optional<RunningApplication> activeWindow();
    // Activates the first window of the process; false when the script did not run.
    bool activate(qint64 pid);

private:
    bool run(const QString& source);

    std::unique_ptr<KWinReplies> m_replies; // made on first use
};

} // namespace platform::wayland
