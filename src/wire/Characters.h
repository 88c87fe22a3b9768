// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace wire {

// Characters as a user sees them: grapheme clusters, so "é" written as e and a combining
// accent is one, and so is a flag or an emoji sequence. Every length and limit of the rewrite
// request counts these.
int characterCount(const QString& text);

// Whether text holds more than limit characters. Cheap for a text of any length: only a text
// of unusually long clusters is counted whole.
bool longerThan(const QString& text, int limit);

// The text's first count characters (all of it when it has no more).
QString firstCharacters(const QString& text, int count);

} // namespace wire
