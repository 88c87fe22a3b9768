// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace util {

// The dynamic loader reads each library's relocation tables once, while it loads and binds it,
// and (for a library bound at load) never again; yet their pages stay resident, a few MB over
// Qt and ICU. This drops them from the resident set for every library loaded so far. Only
// pages of the files in read-only mappings are dropped: they stay in the page cache, and the
// loader maps them again, unchanged, if it ever reads them (a lazily bound call's first use).
// Returns the bytes of tables it went over.
std::size_t dropRelocationTables();

} // namespace util
