// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <QString>
#include <optional>

namespace platform {

// A desktop that runs a command on keys bound in its own settings (GNOME's custom
// shortcuts), where Quorvel can write that binding itself: the command `quorvel --rewrite`
// on the shortcut's keys. Main thread only.
class DesktopKeybindings {
public:
    virtual ~DesktopKeybindings() = default;
    // Whether this desktop's bindings can be written here.
    virtual bool isAvailable() = 0;
    // The desktop's name as its users know it ("GNOME").
    virtual QString desktopName() const = 0;
    // What of the desktop's own shortcuts, or of the user's other custom ones, uses these
    // keys, by the name its settings show; empty when nothing does.
    virtual QString holderOf(QKeyCombination keys) = 0;
    // The keys of Quorvel's own binding; nothing while it has none.
    virtual std::optional<QKeyCombination> ownBinding() = 0;
    // Writes Quorvel's binding on these keys: its own one if it has one (moved), else a new
    // one. False, with the reason in error, when the desktop's settings refuse it.
    virtual bool bind(QKeyCombination keys, QString* error) = 0;
};

} // namespace platform
