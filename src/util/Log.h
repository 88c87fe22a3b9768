// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace util {

// One diagnostic line on standard output, written out at once: no line logged before a crash
// is lost, and lines of different threads never mix. Thread-safe.
void logLine(const QString& line);
// The same for a line already in UTF-8, written as it stands: the hot paths build their lines
// as bytes and skip the round trip through UTF-16.
void logLine(std::string_view utf8);

// Tests watch the log through a sink that sees every line too; an empty function removes it.
void setLogSink(std::function<void(const QString&)> sink);

// The first `count` user-perceived characters of text, followed by "..." whatever the length.
QString excerpt(const QString& text, int count);
// The same on UTF-8 text, appended to out.
void appendExcerpt(std::string& out, std::string_view utf8, int count);

// UTF-8 to text with every character kept: QString::fromUtf8 drops a leading U+FEFF as a byte
// order mark, which would change a token that starts with one.
QString fromUtf8Exact(std::string_view utf8);

} // namespace util
