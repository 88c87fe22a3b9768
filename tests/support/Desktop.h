// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Driving the private desktop session of scripts/session.sh from a test: child
// processes, X11 windows, synthetic input (xdotool), the clipboard (xclip and an
// in-process owner), screenshots, the AT-SPI switch and real target programs.
//
// Every wait polls a condition against a deadline while the Qt event loop runs,
// so the test process keeps answering X selection requests meanwhile.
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
// Window manager: _NET_ACTIVE_WINDOW is absent on the root window until the
// first window has been focused. xdotool's getwindowgeometry reports wrong
// positions under openbox's reparenting; windowGeometry() asks the X server.

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace testsupport {

// ---- Child processes --------------------------------------------------------

// A program the test starts; stopped (terminate, then kill after a deadline)
// when the object goes away.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // env: variables added to (or replacing those of) the test's environment;
    // unset: variables removed from it. False if the program could not be started.
    bool start(const QString& program, const QStringList& args,
               const QMap<QString, QString>& env = {}, const QStringList& unset = {});

    qint64 pid() const;
    bool isRunning() const;

    // stdout and stderr in the order they arrived; safe to call from any thread.
    QByteArray output() const;
    QByteArray standardOutput() const;
    QByteArray standardError() const;

    // Waits until output() contains needle at or after byte offset `from`.
    bool waitForOutput(const QString& needle, int timeoutMs, qsizetype from = 0);
    bool waitForFinished(int timeoutMs);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

    void write(const QByteArray& data);
    void closeWriteChannel();

    // Terminates, then kills if it has not ended within graceMs.
    void stop(int graceMs = 3000);

private:
    void append(QProcess::ProcessChannel channel, const QByteArray& data);

    QProcess m_process;
    mutable QMutex m_mutex;
    QByteArray m_output;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// The result of a short command run to its end.
struct RunResult {
    bool finished = false; // false: not started or timed out (then killed)
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    bool ok() const { return finished && exitCode == 0; }
};

// Runs a program to its end while the event loop keeps running.
RunResult run(const QString& program, const QStringList& args, int timeoutMs = 10000,
              const QByteArray& input = {});

// ---- Windows ----------------------------------------------------------------

// The first mapped top-level window (from _NET_CLIENT_LIST) whose title, WM_CLASS
// instance or WM_CLASS class matches the regular expression, and, when pid is not
// 0, whose _NET_WM_PID is pid.
std::optional<quint64> waitForWindow(const QString& nameOrClassRegex, int timeoutMs,
                                     qint64 pid = 0);
std::optional<quint64> activeWindow();
// Asks the window manager to activate the window and waits until it is active.
bool activateWindow(quint64 window, int timeoutMs = 5000);
bool waitForActiveWindow(quint64 window, int timeoutMs = 5000);
std::optional<qint64> windowPid(quint64 window);
QString windowName(quint64 window);
QStringList windowClass(quint64 window); // instance, class
// The client area in root-window coordinates.
std::optional<QRect> windowGeometry(quint64 window);
bool isMapped(quint64 window);
bool windowExists(quint64 window);
// The name the window manager gives itself through _NET_SUPPORTING_WM_CHECK.
QString windowManagerName();

// ---- Synthetic input (XTEST, through xdotool) --------------------------------

RunResult xdotool(const QStringList& args, int timeoutMs = 10000);
bool typeText(const QString& text);
// One or more key combinations separated by blanks, e.g. "ctrl+alt+h" or "ctrl+End
// ctrl+shift+Left".
bool key(const QString& combos);
bool clickAt(int x, int y, int button = 1, int count = 1);

// ---- Clipboard ----------------------------------------------------------------

// Makes the test process the owner of CLIPBOARD, serving every format at once
// (MIME type -> bytes; "text/plain" is also served as UTF8_STRING, STRING...).
// Other clients can read it only while the test's event loop runs, which every
// wait in this file does.
bool setClipboard(const QMap<QString, QByteArray>& formats);
bool setClipboardText(const QString& text);
// Another process (xclip) owning CLIPBOARD with one target; it serves until
// some other client takes the selection, then exits.
std::unique_ptr<ChildProcess> serveClipboard(const QByteArray& data,
                                             const QString& target = QStringLiteral("UTF8_STRING"));
// What the current owner offers and serves, asked as another client would (xclip).
QStringList clipboardTargets(int timeoutMs = 5000);
std::optional<QByteArray> clipboardBytes(const QString& mimeOrTarget, int timeoutMs = 5000);
std::optional<QByteArray> primaryBytes(const QString& target = QStringLiteral("UTF8_STRING"),
                                       int timeoutMs = 5000);

// ---- Screenshots ------------------------------------------------------------

// Saves a PNG of the window (0: the whole screen) into QUORVEL_BINARY_DIR/screenshots/
// and returns its path, or an empty string on failure.
QString screenshot(const QString& fileName, quint64 window = 0);

// ---- Accessibility bus ------------------------------------------------------

// Sets org.a11y.Status IsEnabled on org.a11y.Bus and waits until it reads back.
bool setAccessibilityEnabled(bool enabled);
std::optional<bool> accessibilityEnabled();
QString accessibilityBusAddress();

// The focused text element of the application with this pid, read over AT-SPI
// by the test itself.
struct AccessibleText {
    QString text;
    int selectionStart = -1; // -1: no selection
    int selectionEnd = -1;
    int caret = -1;
    bool editable = false;
    bool hasEditableText = false;
    // Offsets count code points, as AT-SPI does.
    QString selectedText() const;
};
// Polls until the application is registered and has a focused text element.
std::optional<AccessibleText> focusedAccessibleText(qint64 pid, int timeoutMs = 5000);
// Whether any application with this pid is registered on the accessibility bus now.
bool isAccessibleApplication(qint64 pid);

// ---- Target programs --------------------------------------------------------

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
