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

} // namespace testsupport
