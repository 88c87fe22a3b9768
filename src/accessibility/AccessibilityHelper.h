// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

// Reads the selection of the frontmost application and writes a replacement back:
// through the accessibility bus first, through the clipboard and synthetic keys second.
// Main thread only; uses the installed platform.
namespace AccessibilityHelper {

// The selected text (never empty), or nothing. A terminal is read without keys: through the
// accessibility bus, or its own PRIMARY selection. A selection read over the accessibility bus
// is remembered with its element and offsets until the next read or replace.
std::optional<QString> selectedText();

// Puts text in place of the frontmost application's selection. False when there is no
// frontmost application or no focused element, when it is a terminal, when the clipboard
// could not be saved whole for the paste, or when a write was sent and what it did could not
// be found out; true when the accessible write was read back in place or the paste road was
// started. When the element is the one the text was read from and it has let go of that
// selection, the selection is set again first; when that range no longer holds the text that
// was read, nothing is written, the rewrite is left on the clipboard and the answer is false.
bool replaceSelectedText(const QString& text);

// The two reading roads, exposed for tests.
std::optional<QString> selectedTextViaAX();
std::optional<QString> selectedTextViaClipboard();

// How long and how often the copy road waits for the synthetic copy: 20 polls, and never
// more than the one second they add up to, however slow the clipboard's owner answers.
inline constexpr int copyPollCount = 20;
inline constexpr double copyPollInterval = 0.05;
inline constexpr int copyWindowMs = 1000;
// The paste road's timing, counted from the moment the text is on the clipboard.
inline constexpr double pasteDelay = 0.1;
inline constexpr double restoreDelay = 0.5;

} // namespace AccessibilityHelper
