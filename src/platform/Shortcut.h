// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

struct KeyEvent;

// The global shortcut's keys: modifiers and one key, as Qt names them. Every place that
// shows the shortcut writes it with nativeText(), so another shortcut or a translation
// changes them all; every desktop service gets it in its own notation from here.
namespace shortcut {

// Ctrl+Alt+H, what a settings file without a shortcut of its own means.
QKeyCombination defaultKeys();

// "Ctrl+Alt+H", as the Linux desktop writes it (Qt's native key-sequence text).
QString nativeText(QKeyCombination keys);
// One text per key cap, modifiers first: "Ctrl", "Alt", "H".
QStringList capTexts(QKeyCombination keys);

// The settings file's form ("Ctrl+Alt+H", untranslated) and back; nothing for a text that
// names no usable combination.
QString portableText(QKeyCombination keys);
std::optional<QKeyCombination> fromPortableText(const QString& text);

// The X keysym name of the key as layouts write it ("h", "F5", "comma"); empty for a key no
// desktop can bind.
QString keysymName(QKeyCombination keys);
// The key position on a US keyboard ("AC06" for H) for letters and digits, empty for others:
// where the key is found when the layout has no such symbol (a Cyrillic one).
QString usPosition(QKeyCombination keys);

// The portal's notation: "CTRL+ALT+h".
QString portalTrigger(QKeyCombination keys);
// GNOME's accelerator notation: "<Control><Alt>h".
QString gnomeAccelerator(QKeyCombination keys);
// A GNOME accelerator read back ("<Primary><Alt>h", "<Super>Up"); nothing if unreadable.
std::optional<QKeyCombination> fromGnomeAccelerator(const QString& accelerator);
// sway's notation: "Ctrl+Alt+h".
QString swayBinding(QKeyCombination keys);
// A shortcut as a desktop describes it ("Ctrl+Alt+H", "CTRL+ALT+h"); nothing if unreadable.
std::optional<QKeyCombination> fromDescription(const QString& description);

// Modifier flags of a key event and back.
uint64_t flagsOf(Qt::KeyboardModifiers modifiers);
// Whether a key event is a press of these keys: the key, and exactly these of Shift, Ctrl,
// Alt and Super (lock keys play no part).
bool matches(const KeyEvent& event, QKeyCombination keys);

// A key that is only a modifier or a lock (Ctrl, Super, Caps Lock…): never a shortcut's key.
bool isModifierKey(int key);

// Same modifiers and the same key (letters in either case).
bool sameKeys(QKeyCombination a, QKeyCombination b);

} // namespace shortcut

} // namespace platform
