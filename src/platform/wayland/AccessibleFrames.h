// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <memory>
#include <optional>

namespace platform::wayland {

// The top-level frames of the programs on the accessibility bus, for a session whose
// compositor does not tell a client which window is active. The bus is reached on a
// connection of its own; every call waits at most half a second.
class AccessibleFrames {
public:
    AccessibleFrames();
    ~AccessibleFrames();

    // The program whose frame is in state ACTIVE (Qt marks widgets focused even in inactive
    // windows, so the frame is asked, not the focus), with its process and accessible name;
    // nullopt when no frame is active or the bus is not there.
    std::optional<RunningApplication> activeApplication();
    // Whether the frame activeApplication() last found for the process is still active.
    bool isActive(qint64 pid);

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace platform::wayland
