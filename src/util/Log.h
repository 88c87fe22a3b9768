// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace util {

// One diagnostic line on standard output, flushed at once. Thread-safe.
void logLine(const QString& line);

// Tests watch the log through a sink that sees every line too; an empty function removes it.
void setLogSink(std::function<void(const QString&)> sink);

// The first `count` user-perceived characters of text, followed by "..." whatever the length.
QString excerpt(const QString& text, int count);

// Number of user-perceived characters (grapheme clusters).
int characterCount(const QString& text);

} // namespace util
