// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/FakeMainQueue.h"

#include <algorithm>

namespace platform {

void FakeMainQueue::after(double seconds, std::function<void()> fn)
{
    m_items.push_back({m_now + seconds, m_seq++, std::move(fn)});
}

void FakeMainQueue::sleep(double seconds)
{
    // A blocked thread runs nothing; only the clock moves.
    m_now += seconds;
    m_slept += seconds;
    if (onSleep)
        onSleep(m_now);
}

void FakeMainQueue::advance(double seconds)
{
    const double until = m_now + seconds + 1e-9;
    for (;;) {
        auto next =
            std::min_element(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
                return a.due != b.due ? a.due < b.due : a.seq < b.seq;
            });
        if (next == m_items.end() || next->due > until)
            break;
        Item item = std::move(*next);
        m_items.erase(next);
        m_now = std::max(m_now, item.due);
        item.fn();
    }
    m_now = std::max(m_now, until - 1e-9);
}

} // namespace platform
