// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QString>
#include <functional>
#include <optional>

// Reads the selection of the frontmost application and writes a replacement back:
// through the accessibility bus first, through the clipboard and synthetic keys second.
// Main thread only; uses the installed platform.
namespace AccessibilityHelper {

// The selected text (never empty), or nothing. A terminal, and a program whose Ctrl+C is not
// copy (Emacs, gVim), are read without keys: through the accessibility bus, or their own
// PRIMARY selection. A selection read over the accessibility bus is remembered with its
// element and offsets until the next read or replace.
std::optional<QString> selectedText();

// Told once, with one line for the user, when a replace wrote nothing: why, and that the
// rewrite is on the clipboard to paste (or, when the clipboard could not be saved, that it is
// still in the popup). It may come after replaceSelectedText() returned true: a paste that
// could not be sent, or that the field did not take.
using RefusalHandler = std::function<void(const QString& line)>;

// Puts text in place of the frontmost application's selection. False when there is no
// frontmost application or no focused element, when it is a terminal or a program whose
// Ctrl+V is not paste, when the clipboard could not be saved whole for the paste, or when a
// write was sent and what it did could not be found out; true when the accessible write was
// read back in place or the paste road was started. When the element is the one the text was
// read from and it has let go of that selection, the selection is set again first; when that
// range no longer holds the text that was read, nothing is written and the answer is false.
// Whenever nothing was written the rewrite is left on the clipboard, as Copy puts it there,
// and `refused` is told why.
//
// When the text went in, `replaced` is told where and how (for an accessible write at once, for
// a paste once the clipboard is back), so that it can be undone: only when what it took the
// place of is known.
struct Replacement {
    // How the text went in: written over the accessibility bus, or pasted with Ctrl+V.
    enum class Road { Accessible, Paste };
    Road road = Road::Accessible;
    platform::RunningApplication app; // the window that took it
    QString programName;              // that program, as the user is told of it; may be empty
    // Where: the focused element, and the offset where the text begins in it. Null for a
    // program that is not on the accessibility bus, whose text Quorvel cannot read back.
    platform::ElementPtr element;
    int start = 0;
    QString original; // what it took the place of
    QString written;  // what went in
    // What the element held just before and just after it once it was in (one offset each,
    // empty at an end of the text): a rewrite that is still there but now part of a longer
    // word, or moved, is not where it went in.
    QString before;
    QString after;
};
using ReplacedHandler = std::function<void(const Replacement&)>;
bool replaceSelectedText(const QString& text, const RefusalHandler& refused = {},
                         const ReplacedHandler& replaced = {});

// What an undo came to when it returned.
enum class UndoResult {
    Written, // the original is back
    Pasting, // the paste road started; `refused` may still be told that it wrote nothing
    Refused, // nothing was written; the original is on the clipboard and `refused` was told
    // Nothing was written, and the original is not on the clipboard either: the clipboard
    // holds something that could not be saved, which the paste would lose. `refused` was told.
    ClipboardInUse,
};

// Puts the original back in place of what a replace wrote, by the road the replace took: an
// accessible write is undone by one, a paste by a paste. Only in the window and the field that
// took it, and only while that field still holds it where it went in (read back over the
// accessibility bus, and selected again there); never a key to a terminal or to a program
// whose Ctrl+V is not paste. Whenever nothing is written, the original is left on the clipboard
// for the user to paste, and `refused` is told why. The window should be in front already.
UndoResult undoReplacement(const Replacement& replacement, const RefusalHandler& refused = {});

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
