// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace qserver {

// A line on standard output, flushed at once. Its text goes through printable(): what a client
// or an upstream sent can neither start a line of its own in the log nor reach the terminal
// as a command.
void logLine(std::string_view line);

// The text with every control character (C0, DEL, C1, and the line and paragraph separators)
// written as an escape: \n, \r, \t, \xNN for the other C0 ones and DEL, \uNNNN for the rest;
// bytes that are not UTF-8 are written as \xNN too. Everything else stays as it is.
std::string printable(std::string_view text);

} // namespace qserver
