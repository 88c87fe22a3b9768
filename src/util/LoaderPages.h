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

// Notes which pages of the files mapped read-only are resident now: the working set of a
// process at rest, to tell later which ones a passing use (a window) brought in.
void rememberResidentFilePages();
// Drops from the resident set the pages of read-only file mappings that were not resident when
// rememberResidentFilePages() ran (a mapping made since then goes whole), in mappings that hold
// nothing but pages of their file: they stay in the page cache and come back unchanged when
// touched. Does nothing before rememberResidentFilePages(). Returns the bytes dropped.
std::size_t dropFilePagesAddedSinceRemembered();

} // namespace util
