// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Real programs from Debian's packages with a focused text field, for end-to-end tests.
//
// What was checked by hand in the session (Debian 12, openbox, Xvfb):
//
// GTK 3 entry - zenity --entry (startGtkEntry)
//   - Its dialog is mapped and active as soon as it appears; the entry has the
//     keyboard focus, and on focus GTK selects the whole text (0..length).
//   - Over AT-SPI: role "text", states focused+editable, interfaces Text and
//     EditableText; the selection reads back (ctrl+End ctrl+shift+Left -> the
//     last word; a double-click on a word -> that word). Extents are in screen
//     coordinates. EditableText delete + insert changes the text.
//   - The selection is also exported as PRIMARY. Return prints the entry's text
//     on stdout and ends zenity.
//
// GTK 4 entry - gtk4-demo --run=entry_undo (startGtk4Entry)
//   - Not read-only: GTK 4.8 exposes Text and EditableText on its entry, and
//     delete, insert and set-contents all change the text. Extents come back
//     relative to the window, not the screen. The window title is fixed
//     ("Undo and Redo"), so the window is found by pid; gtk4-demo is a unique
//     application, so a second one hands over to the first and exits.
//   - The AT-SPI selection follows keyboard selection, but PRIMARY then reads
//     back empty; a double-click on a word does fill PRIMARY.
//
// Accessible but not writable - zenity --text-info (startReadOnlyA11yEntry)
//   - A non-editable GTK 3 text view with the keyboard focus. Over AT-SPI it is
//     focused, not editable, and offers Text and EditableText; its selection
//     reads back. EditableText delete/insert/set-contents all answer true and
//     change nothing. Ctrl+C copies the selection to CLIPBOARD; Ctrl+V does
//     nothing. Its text cannot change, so readFieldText() reads it over AT-SPI.
//
// Tk entry - wish (startNoAccessibilityEntry)
//   - Tk exports nothing over AT-SPI: the application never appears on the
//     accessibility bus. The window is active on map and the entry focused.
//   - ctrl+End ctrl+shift+Left selects the last word, which is exported as
//     PRIMARY; Ctrl+C puts it on CLIPBOARD (targets UTF8_STRING, STRING, ...).
//     Select-all is ctrl+slash (ctrl+a moves to the line start).
//   - Tk's own X11 paste inserts at the cursor without replacing the selection;
//     the script here rebinds paste to replace it, as GTK and Qt entries do.
//   - Return prints "text: <contents>" on stdout; the entry keeps running.
//
// Qt Quick field - /usr/lib/qt6/bin/qml with a TextField (startQtQuickField)
//   - Exported over AT-SPI once the bus is enabled: Text, no EditableText. Ctrl+C / Ctrl+V
//     work on CLIPBOARD; a paste replaces the selection. Read back over AT-SPI.
//
// Terminal - xterm (startTerminal)
//   - Runs cat with the given text printed above it. Ctrl+C in the window
//     interrupts cat, and xterm then exits: a test sees that as the process
//     having finished. Double-click selects a word into PRIMARY only (not
//     CLIPBOARD); nothing is exported over AT-SPI.
//
// The GTK 3, GTK 4 and Tk targets take, show, select and read back non-ASCII
// text ("héllo 😀 wörld") the same way; AT-SPI offsets count code points.
//

#include "support/Processes.h"
#include "support/Windows.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace testsupport {

enum class TargetKind {
    GtkEntry,
    Gtk4Entry,
    ReadOnlyText,
    NoAccessibilityEntry,
    Terminal,
    QtQuickField
};

// A real program with a focused text field holding a known text.
class Target {
public:
    TargetKind kind() const { return m_kind; }
    ChildProcess& process() { return *m_process; }
    qint64 pid() const { return m_process->pid(); }
    quint64 window() const { return m_window; }
    QString title() const { return m_title; }

    bool activate(int timeoutMs = 5000) { return activateWindow(m_window, timeoutMs); }
    // The keys each program uses.
    bool selectAll();      // terminal: triple-click on the first line
    bool selectLastWord(); // terminal: double-click on the first line's last word

    // What the field holds now, read the way each program allows:
    //   GtkEntry: Return, then zenity's stdout (this ends the program);
    //   NoAccessibilityEntry: Return, then the line the script prints;
    //   Terminal: Return, then the line cat wrote to its file;
    //   Gtk4Entry, ReadOnlyText: over AT-SPI.
    std::optional<QString> readFieldText(int timeoutMs = 5000);

private:
    friend std::unique_ptr<Target> startTarget(TargetKind, const QString&, int);
    TargetKind m_kind = TargetKind::GtkEntry;
    std::unique_ptr<QTemporaryDir> m_dir; // outlives the process that uses it
    std::unique_ptr<ChildProcess> m_process;
    quint64 m_window = 0;
    QString m_title;
    QString m_text;
};

// Each starts the program with `text` in its field, waits for its window, makes it
// active and waits until the field can take keys. Null on failure (with a warning).
std::unique_ptr<Target> startTarget(TargetKind kind, const QString& text, int timeoutMs = 20000);
std::unique_ptr<Target> startGtkEntry(const QString& text);
std::unique_ptr<Target> startGtk4Entry(const QString& text);
std::unique_ptr<Target> startReadOnlyA11yEntry(const QString& text);
std::unique_ptr<Target> startNoAccessibilityEntry(const QString& text);
std::unique_ptr<Target> startTerminal(const QString& text = QStringLiteral("quorvel terminal"));
// A Qt Quick TextField in Qt's qml viewer: focused and readable over AT-SPI, but Qt 6.4's
// Quick fields offer no EditableText, so the only way to write into it is a paste.
std::unique_ptr<Target> startQtQuickField(const QString& text);

} // namespace testsupport
