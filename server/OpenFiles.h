// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace qserver {

// Raises the process's soft limit of open files to its hard limit; returns the soft limit
// then in force.
std::size_t raiseOpenFileLimit();

// How many connections a server may hold open under an open-file limit: what is left after
// the descriptors of its own (standard streams, listener, one event queue per thread and the
// lookups beside them), one descriptor per connection, two in relay mode (the upstream's).
std::size_t connectionCap(std::size_t openFileLimit, bool relay, unsigned threads);

} // namespace qserver
