// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TaskbarEntries.h"

#include <memory>

namespace platform {

namespace x11 {
class Connection;
}

// EWMH: _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, which task bars and the
// window managers' Alt+Tab lists honour.
class X11TaskbarEntries final : public TaskbarEntries {
public:
    X11TaskbarEntries();
    ~X11TaskbarEntries() override;

    void setListed(QWindow& window, bool listed) override;

private:
    std::shared_ptr<x11::Connection> m_connection;
};

} // namespace platform
