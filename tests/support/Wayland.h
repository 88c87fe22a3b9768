// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The native Wayland session of scripts/wayland-session.sh, as the tests drive it: its
// compositor, the clipboard through wl-clipboard, keys through wtype (sway) or KWin's
// window on the private X server, and programs started natively on Wayland.

#include "support/Processes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace testsupport {

// "sway", "kwin" or "gnome" inside a Wayland test session, empty elsewhere.
QString waylandCompositor();

// wl-copy of one type, kept serving until the selection changes or the object goes away
// (then the selection is cleared, and wl-copy ends as it does when another program copies).
std::unique_ptr<ChildProcess> waylandCopy(const QByteArray& bytes, const QString& type,
                                          bool primary = false);
// wl-paste of one type, or of the text type wl-paste picks when type is empty (nothing: no
// selection, or no such type).
std::optional<QByteArray> waylandPaste(const QString& type, bool primary = false);
QStringList waylandPasteTypes();

// A key chord typed as the user's keyboard would, e.g. {"ctrl", "alt"} + "h" (letters, End,
// Home, Return, Escape, F4; modifiers ctrl, alt, shift, super).
bool typeChord(const QStringList& modifiers, const QString& key);

enum class WaylandProgram {
    Gtk3Entry,
    QtQuickField,
    Gtk3EntryOffTheBus,
    Terminal,
    VteTerminal,
    KateWithTerminal
};
// A program natively on Wayland with a focused field holding text, all of it selected
// (Gtk3EntryOffTheBus: zenity with GTK's accessibility bridge off, selected with Ctrl+A; Terminal:
// foot, which is not on the accessibility bus; VteTerminal: sakura, a GTK 3 terminal that is; both
// run cat with the text printed above it; KateWithTerminal: Kate's document, once its terminal
// panel was opened and hidden again, so that the process holds a pseudo-terminal; the panel runs
// the watcher of Targets.h). Waits until it is on the accessibility bus with its field focused
// (Terminal: until its window is mapped). Null on failure.
std::unique_ptr<ChildProcess> startWaylandProgram(WaylandProgram program, const QString& text);

// Kate started as KateWithTerminal: F4 shows its terminal panel with the focus (terminal), or
// hides it with the focus back in the document; true once the accessibility bus says so.
bool focusKatePane(qint64 pid, bool terminal);

// KWin offers restricted protocols only to a program whose desktop file names them: writes
// one for that executable into the user's applications folder. Call before connecting.
bool grantKWinInterfaces(const QString& executable, const QStringList& interfaces);

// The compositor's own idea of the focused window's process (sway's tree, KWin's active
// window printed by a script into KWin's log); 0 when it cannot tell.
qint64 focusedWindowPid();

// What the last terminal's cat wrote so far (the lines typed into the terminal), or every byte
// that reached Kate's terminal panel.
QByteArray terminalTranscript();

// Whether the program shows a window (frame, dialog) with this accessible name, and whether it
// is the active one.
std::optional<bool> accessibleWindowActive(qint64 pid, const QString& name);

// A PNG of the whole Wayland screen (sway: grim; KWin: its window on the private X server)
// into QUORVEL_BINARY_DIR/screenshots/; the path, or empty on failure.
QString waylandScreenshot(const QString& fileName);

// Another program owning the clipboard with several formats at once, as wl-copy cannot:
// the helper quorvel-test-clipboard-owner. Stopped with the object.
std::unique_ptr<ChildProcess> ownClipboard(const QList<std::pair<QString, QByteArray>>& formats);

} // namespace testsupport

#define REQUIRE_WAYLAND_SESSION()                                                                  \
    do {                                                                                           \
        if (testsupport::waylandCompositor().isEmpty())                                            \
            QSKIP("needs a Wayland test session (scripts/wayland-session.sh)");                    \
    } while (0)
