// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What assistive tools see of the buttons and labels of Quorvel's views. Qt Quick (6.4) tells
// the accessibility bus that every item is enabled, so a screen reader hears a disabled button
// as one it can press, and it gives a label a text interface with no text in it. Items whose
// accessible role is a button, and labels with no accessible content of their own below them,
// get this view instead: the same role, name, description, states and actions, plus
// "disabled" (and its change announced) while the item is not enabled, and the label's text
// through the text interface.
namespace ui {

// Installs the accessibility factory for these items; safe to call more than once. Call it
// before the first view is loaded: an item's accessible view is made once, when first asked.
void installControlAccessibility();

} // namespace ui
