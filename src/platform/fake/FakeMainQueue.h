// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MainQueue.h"

#include <functional>
#include <vector>

namespace platform {

// A main queue on a virtual clock: nothing runs until the test advances time.
class FakeMainQueue final : public MainQueue {
public:
    void async(std::function<void()> fn) override { after(0.0, std::move(fn)); }
    void after(double seconds, std::function<void()> fn) override;
    void sleep(double seconds) override;

    // Runs every block due within the next `seconds`, in time order (posting order on ties),
    // including blocks those blocks schedule.
    void advance(double seconds);
    // Runs everything that is due now.
    void drain() { advance(0.0); }

    double now() const { return m_now; }
    std::size_t pending() const { return m_items.size(); }
    double totalSlept() const { return m_slept; }
    // Called on every sleep with the virtual time after it: lets a test make another program
    // act while the main thread blocks.
    std::function<void(double)> onSleep;

private:
    struct Item {
        double due;
        unsigned long seq;
        std::function<void()> fn;
    };
    std::vector<Item> m_items;
    double m_now = 0.0;
    double m_slept = 0.0;
    unsigned long m_seq = 0;
};

} // namespace platform
