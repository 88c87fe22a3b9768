// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;

namespace platform {
class Pasteboard;
}

// Quorvel's editable fields (QML TextInput and TextEdit items) and the clipboard.
//
// Quorvel serves its own clipboard from a connection of its own on the main thread; Qt's text
// items read the clipboard through Qt's connection and wait for the answer, which that thread
// can then never give: the whole program stood still for seconds after each copy. So every
// field is detached from Qt's clipboard, and its paste, copy and cut (keys and context menu
// alike) go through Quorvel's.
namespace textfield {

// Keeps the field from reading the clipboard whenever it changes.
void detachFromClipboard(QObject* field);

// Ctrl+V: the clipboard's text replaces the field's selection, or goes in at its cursor, once
// the clipboard's owner has answered; the main thread does not wait for it. Then pasted runs.
// Nothing happens when there is no text, or when the field is gone by then.
void paste(platform::Pasteboard& pasteboard, QObject* field, std::function<void()> pasted = {});

// Ctrl+C: the field's selection onto the clipboard. Nothing is copied from a field that masks
// what it holds (a password field), nor when nothing is selected.
void copy(platform::Pasteboard& pasteboard, QObject* field);

// Ctrl+X: the selection copied as above, then taken out of the field; a masked field keeps it.
void cut(platform::Pasteboard& pasteboard, QObject* field);

} // namespace textfield
