// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting on a condition while the Qt event loop runs, so the test process keeps answering
// X selection requests and D-Bus calls meanwhile.

#include <functional>

namespace testsupport {

// Lets the event loop run for up to ms milliseconds.
void spin(int ms);
// Polls condition until it holds (true) or timeoutMs has passed (false).
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// What read() gives once it equals expected, or the last thing it gave when timeoutMs have
// passed, for a QCOMPARE to report. For reads that take time themselves (a key sent and its
// answer awaited, an X selection converted): QTRY_COMPARE counts its 50 ms steps, not the
// clock, so a read that keeps failing after 5 s each would repeat for many minutes.
template <typename Read, typename T>
auto readUntil(Read read, const T& expected, int timeoutMs) -> decltype(read())
{
    decltype(read()) last{};
    waitUntil(
        [&] {
            last = read();
            return last == expected;
        },
        timeoutMs);
    return last;
}

} // namespace testsupport
