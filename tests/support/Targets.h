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
// Terminals whose window classes no name list of Quorvel's holds (termit, pterm):
//   - termit (VTE, GTK 3, class "Termit") is on the accessibility bus: its focused
//     element is the terminal screen (role terminal, Text without EditableText), so
//     an accessible write is refused. pterm (PuTTY, GTK 3, class "Pterm") is on the
//     bus too, but nothing in it is ever focused there.
//   - Both hold their pseudo-terminal master (/dev/ptmx) open in the window's own
//     process. A triple-click on the first row selects it into PRIMARY.
//   - The program in their foreground (the watcher) records every byte it is sent
//     and every SIGINT in a file (received()): a test asserts that nothing came.
//
// Accessible writes that lie - tests/support/programs/unwritable_field (Qt Widgets)
//   - A QLineEdit on the bus with Text and EditableText whose delete and insert answer
//     success and change nothing (UnwritableField), or whose insert keeps the program
//     busy for 1.2 s before it inserts (SlowInsertField), or that writes as asked and
//     lets go of its selection when it loses the focus (ForgetfulField). Keys, Ctrl+V
//     and accessible reads work as in any field. Return prints "text: <contents>".
//
// Fields that let go of their selection with the focus, as Qt Quick's do on Wayland
// (ForgetfulField above; ForgetfulQuickField: the Qt Quick field told to deselect when
// it loses the active focus). None of the programs tried on X11 does it by itself: Qt
// Quick's TextField and TextArea, kwrite, mousepad and gedit keep their selection while
// another window has the focus.
//
// Text editor - mousepad (startEditor)
//   - Xfce's GTK 3 editor, opened on a file holding the text. Its text view is on the
//     accessibility bus with Text and EditableText; ctrl+End ctrl+shift+Left selects the
//     last word. Read back over AT-SPI. A banner warns when it runs as root.
//
// GNOME Text Editor - gnome-text-editor -s --ignore-session (GTK 4), opened on a file holding the
//   text (TargetKind::TextEditor). Its text view is on the accessibility bus with Text and
//   EditableText; GTK 4.8 selects on AddSelection but never answers the call. Read back over
//   AT-SPI.
//
// Emacs - emacs -Q (emacs-gtk, GTK 3) on a file holding the text (startEmacs)
//   - Its window class is "Emacs". On the accessibility bus its frame holds menus and tool
//     buttons; the focused element is a panel (the drawing area) with no Text interface.
//   - C-c is a prefix key: a synthetic Ctrl+C copies nothing and leaves Emacs waiting for the
//     rest of a command (its echo area shows "C-c-"), which the next key completes.
//   - End ctrl+shift+Left selects the last word (shift selection); the active region is
//     Emacs's PRIMARY selection. C-y yanks the clipboard.
//   - It runs a server of its own (emacsclient in the target's directory): readFieldText()
//     has it write the buffer to a file.
//
// Editors with a terminal pane: Geany (startGeany) and Kate (startKate)
//   - Geany loads a VTE terminal into its message window at start: the process holds
//     /dev/ptmx and has the shell as a child (the one its settings name, not SHELL). F4
//     focuses the terminal, F2 the document.
//     Over AT-SPI the document is an editable text (Scintilla, Text and EditableText), the
//     terminal a terminal (Text only).
//   - Kate starts its terminal panel (Konsole's part) the first time F4 shows it; from then on
//     it holds /dev/ptmx, also after F4 hid the panel again. Over AT-SPI (Qt 5) the document
//     is an editable text with Text but no EditableText, so a replace pastes; the containers
//     around the focused widget are marked focused as well. When it starts the terminal, Kate
//     types into it itself, once: Ctrl+E Ctrl+U and a cd to the document's folder.
//   - The shell of both is the watcher: received() holds every byte it was sent.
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
    QtQuickField,
    VteTerminal,
    PtermTerminal,
    UnwritableField,
    SlowInsertField,
    ForgetfulField,
    ForgetfulQuickField,
    Editor,
    TextEditor,
    Emacs,
    Geany,
    Kate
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
    bool selectAll();        // terminal: triple-click on the first line
    bool selectLastWord();   // xterm: double-click on the first line's last word
    bool selectSecondWord(); // from the line's start, the second word (not in a terminal)
    // Whether the field's selection, as the accessibility bus reads it, comes to be this text
    // (a warning says what it read last where it does not).
    bool selectionReads(const QString& text, int timeoutMs = 5000) const;
    bool isTerminal() const;
    // What the program in a terminal's foreground has been sent so far: every byte, and
    // "<SIGINT>" for each interrupt (VteTerminal, PtermTerminal, and the terminal panes of
    // Geany and Kate).
    QByteArray received() const;
    // Geany, Kate: the keyboard focus to the terminal pane (Kate shows its panel), or back
    // to the document (Kate hides the panel again), once the accessibility bus says so.
    bool focusTerminalPane(int timeoutMs = 10000);
    bool focusDocument(int timeoutMs = 10000);
    // Emacs: what its buffer holds, as Emacs itself writes it out.
    std::optional<QString> emacsBuffer(int timeoutMs = 5000);

    // What the field holds now, read the way each program allows:
    //   GtkEntry: Return, then zenity's stdout (this ends the program);
    //   NoAccessibilityEntry: Return, then the line the script prints;
    //   Terminal: Return, then the line cat wrote to its file;
    //   UnwritableField, SlowInsertField, ForgetfulField: Return, then the line the
    //   program prints;
    //   Gtk4Entry, ReadOnlyText, QtQuickField, ForgetfulQuickField, Editor, and the
    //   documents of Geany and Kate: over AT-SPI;
    //   Emacs: emacsBuffer().
    std::optional<QString> readFieldText(int timeoutMs = 5000);

private:
    friend std::unique_ptr<Target> startTarget(TargetKind, const QString&, int, const QString&);
    TargetKind m_kind = TargetKind::GtkEntry;
    std::unique_ptr<QTemporaryDir> m_dir; // outlives the process that uses it
    std::unique_ptr<ChildProcess> m_process;
    quint64 m_window = 0;
    QString m_title;
    QString m_text;
    bool m_inTerminalPane = false; // Geany, Kate: the terminal pane has the focus
};

// Each starts the program with `text` in its field, waits for its window, makes it
// active and waits until the field can take keys. Null on failure (with a warning).
// terminalText: what the terminal pane of Geany and Kate prints first.
std::unique_ptr<Target> startTarget(TargetKind kind, const QString& text, int timeoutMs = 20000,
                                    const QString& terminalText = {});
std::unique_ptr<Target> startGtkEntry(const QString& text);
std::unique_ptr<Target> startGtk4Entry(const QString& text);
std::unique_ptr<Target> startReadOnlyA11yEntry(const QString& text);
std::unique_ptr<Target> startNoAccessibilityEntry(const QString& text);
std::unique_ptr<Target> startTerminal(const QString& text = QStringLiteral("quorvel terminal"));
// A Qt Quick TextField in Qt's qml viewer: focused and readable over AT-SPI, but Qt 6.4's
// Quick fields offer no EditableText, so the only way to write into it is a paste.
std::unique_ptr<Target> startQtQuickField(const QString& text);
std::unique_ptr<Target> startEditor(const QString& text);
// A terminal that is not xterm, with the watcher in its foreground.
std::unique_ptr<Target> startVteTerminal(const QString& text = QStringLiteral("quorvel terminal"));
std::unique_ptr<Target>
startPtermTerminal(const QString& text = QStringLiteral("quorvel terminal"));
std::unique_ptr<Target> startEmacs(const QString& text);
// The document holds `text`; the terminal's watcher prints terminalText first.
std::unique_ptr<Target>
startGeany(const QString& text,
           const QString& terminalText = QStringLiteral("quorvel terminal pane"));
std::unique_ptr<Target>
startKate(const QString& text,
          const QString& terminalText = QStringLiteral("quorvel terminal pane"));

// The program the terminal panes of Geany and Kate run, as a shell script for their SHELL: it
// prints $QUORVEL_TARGET_TEXT, then writes every byte that reaches it, and "<SIGINT>" for each
// interrupt, to $QUORVEL_TARGET_OUT.
QByteArray watcherShell();

} // namespace testsupport
