// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace platform {

// The main thread's queue. Every delay in Quorvel is a one-shot block posted here;
// none is ever cancelled.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs fn on the main thread after the current work returns. Safe from any thread.
    virtual void async(std::function<void()> fn) = 0;
    // Runs fn on the main thread `seconds` from now. Main thread only.
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Blocks the calling thread; nothing queued runs meanwhile.
    virtual void sleep(double seconds) = 0;
};

} // namespace platform
