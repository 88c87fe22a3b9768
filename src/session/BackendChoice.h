// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// What the session offers a background utility, as found at start.
struct SessionFacts {
    bool waylandCompositor = false; // WAYLAND_DISPLAY names a compositor that answered
    bool x11Display = false;        // DISPLAY is set (under Wayland: Xwayland)
    QStringList waylandGlobals;     // the interfaces the compositor announces to Quorvel
    int globalShortcutsPortal = 0;  // version of the portal's GlobalShortcuts, 0: none
    int remoteDesktopPortal = 0;    // version of the portal's RemoteDesktop, 0: none
    bool kglobalaccel = false;      // KDE's shortcut service is on the session bus
    bool swayIpc = false;           // $SWAYSOCK
    bool kwin = false;              // org.kde.KWin is on the session bus
    QString currentDesktop;         // $XDG_CURRENT_DESKTOP
};

// Which backend serves each facility, and what the user is told about the rest.
struct BackendChoice {
    enum class Session { X11, Wayland };
    enum class Shortcut { X11KeyGrab, Portal, KGlobalAccel, BoundCommand };
    enum class Clipboard { X11, ExtDataControl, WlrDataControl, FocusedOnly };
    enum class Keys { XTest, VirtualKeyboard, FakeInput, RemoteDesktopPortal, None };
    enum class Windows { X11, Sway, KWin, Accessibility };
    // Whose settings the bound command goes into.
    enum class CommandDesktop { Sway, Gnome, Other };

    Session session = Session::X11;
    // The first road to the shortcut, and those tried in turn when a desktop service does
    // not bind it (a portal that is advertised but has no backend for it, keys another
    // program holds); on Wayland the last one is always the bound command.
    Shortcut shortcut = Shortcut::X11KeyGrab;
    QList<Shortcut> shortcutFallbacks;
    Clipboard clipboard = Clipboard::X11;
    Keys keys = Keys::XTest;
    Windows windows = Windows::X11;

    // The copy road (synthetic Ctrl+C read from the clipboard) and the paste road (Ctrl+V):
    // off where the clipboard cannot be read and restored in the background, or no keys can
    // be sent. Then only the accessibility bus reads and writes.
    bool clipboardRoads() const
    {
        return clipboard != Clipboard::FocusedOnly && keys != Keys::None;
    }

    // Said once on standard output at start, and by the popup when it matters; empty when
    // nothing is off.
    QString roadsOffNotice;
    // How to bind the default shortcut on the bound-command road, said once Quorvel takes it
    // (at start, or when the roads before it did not bind); empty in an X11 session.
    QString shortcutHint;
    CommandDesktop commandDesktop = CommandDesktop::Other;
};

BackendChoice chooseBackends(const SessionFacts& facts);

// The line or the steps that bind `quorvel --rewrite` to these keys on such a desktop, and
// the log line that says it with its reason.
QString boundCommandHint(BackendChoice::CommandDesktop desktop, QKeyCombination keys);
QString boundCommandLogLine(BackendChoice::CommandDesktop desktop, QKeyCombination keys);

} // namespace platform
