// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWindow;

namespace platform {

// Whether a window of Quorvel's shows in the desktop's task bar and window switcher
// (Alt+Tab). A tray utility lists its windows only while the user works in one of them.
class TaskbarEntries {
public:
    virtual ~TaskbarEntries() = default;
    // Works on shown and hidden windows alike; a hidden one takes the setting with it
    // when it is shown next. Main thread.
    virtual void setListed(QWindow& window, bool listed) = 0;
};

} // namespace platform
