// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Targets.h"

#include "support/AccessibilityBus.h"
#include "support/Input.h"
#include "support/Polling.h"
#include "support/Windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtDebug>

namespace testsupport {

namespace {

QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffull, 16);
}

} // namespace

namespace {

// Targets run as any desktop program would: accessibility on, UTF-8 locale, X11.
QMap<QString, QString> targetEnvironment()
{
    return {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")},
            {QStringLiteral("GDK_BACKEND"), QStringLiteral("x11")}};
}

const QStringList targetUnset{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("GTK_A11Y"),
                              QStringLiteral("QT_ACCESSIBILITY")};

const char tkScript[] = R"tcl(
fconfigure stdout -encoding utf-8 -buffering line
set f [open $env(QUORVEL_TARGET_TEXT_FILE) r]
fconfigure $f -encoding utf-8
set text [read $f]
close $f
wm title . $env(QUORVEL_TARGET_TITLE)
entry .e -width 48
.e insert 0 $text
pack .e -padx 10 -pady 10
# Tk's X11 paste keeps the selection; replace it, as GTK and Qt entries do.
bind .e <<Paste>> {
    catch {%W delete sel.first sel.last}
    catch {%W insert insert [::tk::GetSelection %W CLIPBOARD]; tk::EntrySeeInsert %W}
    break
}
bind .e <Return> {puts "text: [string map {\\ \\\\ \n \\n} [%W get]]"}
bind .e <FocusIn> {puts focused}
focus -force .e
update
puts ready
)tcl";

// The program in a terminal's foreground: every byte that reaches it, and every interrupt,
// goes to $QUORVEL_TARGET_OUT. Bytes come one by one (no line editing, no literal-next), and
// Control+C still raises SIGINT, as it does for any program a user runs.
const char watcherScript[] = R"sh(
printf '%s\n' "$QUORVEL_TARGET_TEXT"
stty -icanon -iexten -echo min 1 time 0
trap 'printf "<SIGINT>" >> "$QUORVEL_TARGET_OUT"' INT
: > "$QUORVEL_TARGET_OUT"
while :; do cat >> "$QUORVEL_TARGET_OUT"; done
)sh";

} // namespace

QByteArray watcherShell()
{
    return QByteArray("#!/bin/sh\n") + watcherScript;
}

namespace {

QString decodeTkLine(const QString& line)
{
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
            ++i;
            out += line[i] == QLatin1Char('n') ? QLatin1Char('\n') : line[i];
        } else {
            out += line[i];
        }
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// xterm's character cells: 60 columns, 8 rows, internal border 2 (see startTarget).
constexpr int terminalColumns = 60;
constexpr int terminalRows = 8;
constexpr int terminalBorder = 2;

std::optional<QPoint> terminalCell(quint64 window, int column, int row)
{
    const auto g = windowGeometry(window);
    if (!g)
        return std::nullopt;
    const double cw = double(g->width() - 2 * terminalBorder) / terminalColumns;
    const double ch = double(g->height() - 2 * terminalBorder) / terminalRows;
    return QPoint(g->x() + terminalBorder + int((column + 0.5) * cw),
                  g->y() + terminalBorder + int((row + 0.5) * ch));
}

// Where the first line of text sits in a terminal, found on the window's picture: the first
// row of light pixels on its dark screen (below whatever tab bar or menu it has) wide enough
// to be text rather than the cursor. Terminals draw a moment after the text arrives, so the
// picture is taken again until it shows.
std::optional<QPoint> firstTextInTerminal(quint64 window)
{
    std::optional<QPoint> found;
    waitUntil(
        [&] {
            const auto g = windowGeometry(window);
            const RunResult shot =
                run(QStringLiteral("import"),
                    {QStringLiteral("-window"), QString::number(window), QStringLiteral("png:-")},
                    20000);
            QImage image;
            if (!g || !shot.ok() || !image.loadFromData(shot.standardOutput, "PNG"))
                return false;
            const int width = std::min(image.width(), 320);
            int top = -1;
            // The screen starts at the first row that is dark nearly across: text and cursor
            // cover little of a row, a tab bar or menu all of it.
            auto mostlyDark = [&](int y) {
                int dark = 0;
                for (int x = 0; x < image.width(); ++x)
                    dark += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
                return dark * 5 >= image.width() * 4;
            };
            for (int y = 0; y < image.height() && top < 0; ++y) {
                if (mostlyDark(y))
                    top = y;
            }
            // A terminal pane of an editor begins where the dark begins, right of the panes
            // beside it.
            int left = 0;
            while (top >= 0 && left < image.width() && qGray(image.pixel(left, top)) >= 60)
                ++left;
            const int right = std::min(image.width(), left + width);
            // ... and ends where a status bar or the window's edge begins.
            for (int y = std::max(top, 0); top >= 0 && y < image.height() && mostlyDark(y); ++y) {
                int first = -1;
                int last = -1;
                for (int x = left; x < right; ++x) {
                    if (qGray(image.pixel(x, y)) > 128) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                }
                if (first >= 0 && last - first > 40) {
                    found = QPoint(g->x() + first + 20, g->y() + y + 4);
                    return true;
                }
            }
            return false;
        },
        10000);
    return found;
}

} // namespace

std::unique_ptr<Target> startTarget(TargetKind kind, const QString& text, int timeoutMs,
                                    const QString& terminalText)
{
    QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    auto target = std::unique_ptr<Target>(new Target);
    target->m_kind = kind;
    target->m_dir = std::make_unique<QTemporaryDir>();
    target->m_process = std::make_unique<ChildProcess>();
    target->m_title = QStringLiteral("quorvel-target-") + randomSuffix();
    target->m_text = text;
    const QString dir = target->m_dir->path();
    ChildProcess& process = *target->m_process;
    QMap<QString, QString> env = targetEnvironment();
    auto fail = [&](const char* what) {
        qWarning().noquote() << "target" << int(kind) << "failed:" << what
                             << "\n  output:" << QString::fromUtf8(process.output()).left(2000);
        return std::unique_ptr<Target>();
    };

    QString windowPattern =
        QLatin1Char('^') + QRegularExpression::escape(target->m_title) + QLatin1Char('$');
    bool byPid = false;
    switch (kind) {
    case TargetKind::GtkEntry:
        if (!process.start(QStringLiteral("zenity"),
                           {QStringLiteral("--entry"), QStringLiteral("--title=") + target->m_title,
                            QStringLiteral("--text=Text:"), QStringLiteral("--entry-text=") + text},
                           env, targetUnset))
            return fail("start zenity --entry");
        break;
    case TargetKind::Gtk4Entry:
        // No GL under Xvfb worth waiting for.
        env.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        if (!process.start(QStringLiteral("gtk4-demo"), {QStringLiteral("--run=entry_undo")}, env,
                           targetUnset))
            return fail("start gtk4-demo");
        windowPattern = QStringLiteral("^gtk4-demo$");
        byPid = true;
        break;
    case TargetKind::ReadOnlyText:
        if (!writeFile(dir + QStringLiteral("/text.txt"), text.toUtf8()))
            return fail("write the text file");
        if (!process.start(QStringLiteral("zenity"),
                           {QStringLiteral("--text-info"),
                            QStringLiteral("--title=") + target->m_title,
                            QStringLiteral("--filename=") + dir + QStringLiteral("/text.txt")},
                           env, targetUnset))
            return fail("start zenity --text-info");
        break;
    case TargetKind::NoAccessibilityEntry:
        if (!writeFile(dir + QStringLiteral("/target.tcl"), QByteArray(tkScript)) ||
            !writeFile(dir + QStringLiteral("/text.txt"), text.toUtf8()))
            return fail("write the Tk script");
        env.insert(QStringLiteral("QUORVEL_TARGET_TITLE"), target->m_title);
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT_FILE"), dir + QStringLiteral("/text.txt"));
        if (!process.start(QStringLiteral("wish"), {dir + QStringLiteral("/target.tcl")}, env,
                           targetUnset))
            return fail("start wish");
        break;
    case TargetKind::QtQuickField:
    case TargetKind::ForgetfulQuickField: {
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        // As Qt Quick fields behave on Wayland: the selection goes with the focus.
        const QString forget = kind == TargetKind::ForgetfulQuickField
                                   ? QStringLiteral("; onActiveFocusChanged: if (!activeFocus) "
                                                    "{ deselect(); console.log(\"selection "
                                                    "dropped\") }")
                                   : QString();
        const QByteArray qml =
            QStringLiteral(
                "import QtQuick\nimport QtQuick.Controls\n"
                "ApplicationWindow { visible: true; width: 420; height: 80; title: \"%1\"\n"
                "  TextField { anchors.fill: parent; focus: true; text: \"%2\"%3 } }\n")
                .arg(target->m_title, escaped, forget)
                .toUtf8();
        if (!writeFile(dir + QStringLiteral("/field.qml"), qml))
            return fail("write the QML file");
        if (!process.start(QStringLiteral("/usr/lib/qt6/bin/qml"),
                           {dir + QStringLiteral("/field.qml")}, env, targetUnset))
            return fail("start the qml viewer");
        break;
    }
    case TargetKind::VteTerminal:
    case TargetKind::PtermTerminal: {
        const QString script = dir + QStringLiteral("/watcher.sh");
        if (!writeFile(script, QByteArray(watcherScript)))
            return fail("write the watcher script");
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT"), text);
        env.insert(QStringLiteral("QUORVEL_TARGET_OUT"), dir + QStringLiteral("/received.txt"));
        const bool started =
            kind == TargetKind::VteTerminal
                ? process.start(QStringLiteral("termit"),
                                {QStringLiteral("--title=") + target->m_title,
                                 QStringLiteral("--execute=/bin/sh ") + script},
                                env, targetUnset)
                : process.start(QStringLiteral("pterm"),
                                {QStringLiteral("-T"), target->m_title, QStringLiteral("-e"),
                                 QStringLiteral("/bin/sh"), script},
                                env, targetUnset);
        if (!started)
            return fail("start the terminal");
        // Both set their own title from the program they run.
        byPid = true;
        windowPattern = QStringLiteral(".");
        break;
    }
    case TargetKind::UnwritableField:
    case TargetKind::SlowInsertField:
    case TargetKind::ForgetfulField: {
        QStringList args{QStringLiteral("--title"), target->m_title, QStringLiteral("--text"),
                         text};
        args += kind == TargetKind::UnwritableField ? QStringList{QStringLiteral("ignore")}
                : kind == TargetKind::SlowInsertField
                    ? QStringList{QStringLiteral("slow-insert"), QStringLiteral("1200")}
                    : QStringList{QStringLiteral("forget-selection")};
        if (!process.start(QStringLiteral(QUORVEL_UNWRITABLE_FIELD), args, env, targetUnset))
            return fail("start the unwritable field");
        break;
    }
    case TargetKind::Editor: {
        const QString file = dir + QStringLiteral("/document.txt");
        if (!writeFile(file, text.toUtf8()))
            return fail("write the document");
        if (!process.start(QStringLiteral("mousepad"), {file}, env, targetUnset))
            return fail("start mousepad");
        windowPattern = QStringLiteral("document\\.txt");
        byPid = true;
        break;
    }
    case TargetKind::TextEditor: {
        const QString file = dir + QStringLiteral("/document.txt");
        if (!writeFile(file, text.toUtf8()))
            return fail("write the document");
        // No GL under Xvfb worth waiting for; a process of its own, and no earlier session.
        env.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        if (!process.start(
                QStringLiteral("gnome-text-editor"),
                {QStringLiteral("--standalone"), QStringLiteral("--ignore-session"), file}, env,
                targetUnset))
            return fail("start gnome-text-editor");
        windowPattern = QStringLiteral("document\\.txt");
        byPid = true;
        break;
    }
    case TargetKind::Emacs: {
        const QString file = dir + QStringLiteral("/document.txt");
        if (!writeFile(file, text.toUtf8()))
            return fail("write the document");
        // Its server, for reading the buffer back; the directory is the test's own (0700).
        const QString server = QStringLiteral("(progn (setq server-socket-dir \"%1\" "
                                              "server-name \"target\") (server-start))")
                                   .arg(dir);
        if (!process.start(QStringLiteral("emacs"),
                           {QStringLiteral("-Q"), QStringLiteral("--eval"), server, file}, env,
                           targetUnset))
            return fail("start emacs");
        windowPattern = QStringLiteral("document\\.txt");
        byPid = true;
        break;
    }
    case TargetKind::Geany:
    case TargetKind::Kate: {
        const QString file = dir + QStringLiteral("/document.txt");
        const QString shell = dir + QStringLiteral("/watcher.sh");
        if (!writeFile(file, text.toUtf8()) || !writeFile(shell, watcherShell()) ||
            !QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return fail("write the document and the watcher");
        env.insert(QStringLiteral("SHELL"), shell);
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT"),
                   terminalText.isEmpty() ? QStringLiteral("quorvel terminal pane") : terminalText);
        env.insert(QStringLiteral("QUORVEL_TARGET_OUT"), dir + QStringLiteral("/received.txt"));
        bool started = false;
        if (kind == TargetKind::Geany) {
            // A configuration of its own, naming the shell: Geany takes the user's login
            // shell, not SHELL.
            QDir().mkpath(dir + QStringLiteral("/geany"));
            if (!writeFile(dir + QStringLiteral("/geany/geany.conf"),
                           "[VTE]\nshell=" + shell.toUtf8() + '\n'))
                return fail("write Geany's settings");
            started = process.start(QStringLiteral("geany"),
                                    {QStringLiteral("--config=") + dir + QStringLiteral("/geany"),
                                     QStringLiteral("--new-instance"), file},
                                    env, targetUnset);
        } else {
            // Settings and sessions of its own: nothing of an earlier Kate comes back.
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
            started = process.start(QStringLiteral("kate"), {QStringLiteral("-n"), file}, env,
                                    targetUnset);
        }
        if (!started)
            return fail("start the editor");
        windowPattern = QStringLiteral("document\\.txt");
        byPid = true;
        break;
    }
    case TargetKind::Terminal:
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT"), text);
        env.insert(QStringLiteral("QUORVEL_TARGET_OUT"), dir + QStringLiteral("/typed.txt"));
        if (!process.start(QStringLiteral("xterm"),
                           {QStringLiteral("-T"), target->m_title, QStringLiteral("-fa"),
                            QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                            QStringLiteral("11"), QStringLiteral("-geometry"),
                            QStringLiteral("%1x%2").arg(terminalColumns).arg(terminalRows),
                            QStringLiteral("-b"), QString::number(terminalBorder),
                            QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                            QStringLiteral("printf '%s\\n' \"$QUORVEL_TARGET_TEXT\"; exec cat > "
                                           "\"$QUORVEL_TARGET_OUT\"")},
                           env, targetUnset))
            return fail("start xterm");
        break;
    }

    const auto window = waitForWindow(windowPattern, remaining(), byPid ? process.pid() : 0);
    if (!window)
        return fail(
            process.isRunning()
                ? "no window appeared"
                : "the program ended before its window appeared (another gtk4-demo running?)");
    target->m_window = *window;
    if (!activateWindow(target->m_window, qMax(1, remaining())))
        return fail("its window did not become active");

    // Ready means the field itself can take keys.
    switch (kind) {
    case TargetKind::GtkEntry:
    case TargetKind::ReadOnlyText:
    case TargetKind::QtQuickField:
    case TargetKind::ForgetfulQuickField:
    case TargetKind::Editor:
    case TargetKind::TextEditor:
        if (!focusedAccessibleText(process.pid(), qMax(1, remaining())))
            return fail("its text field did not take the focus");
        break;
    case TargetKind::Gtk4Entry:
        if (!focusedAccessibleText(process.pid(), qMax(1, remaining())))
            return fail("its entry did not take the focus");
        if (!text.isEmpty()) {
            if (!setAccessibleContents(process.pid(), text))
                return fail("could not fill its entry");
            const bool filled = waitUntil(
                [&] {
                    const auto now = focusedAccessibleText(process.pid(), 500);
                    return now && now->text == text;
                },
                qMax(1, remaining()));
            if (!filled)
                return fail("its entry did not take the text");
        }
        break;
    case TargetKind::NoAccessibilityEntry:
        if (!process.waitForOutput(QStringLiteral("ready\n"), qMax(1, remaining())) ||
            !process.waitForOutput(QStringLiteral("focused\n"), qMax(1, remaining())))
            return fail("its entry did not take the focus");
        break;
    case TargetKind::Terminal:
        if (!waitUntil([&] { return QFileInfo::exists(dir + QStringLiteral("/typed.txt")); },
                       qMax(1, remaining())))
            return fail("cat did not start in the terminal");
        break;
    case TargetKind::VteTerminal:
    case TargetKind::PtermTerminal:
        if (!waitUntil([&] { return QFileInfo::exists(dir + QStringLiteral("/received.txt")); },
                       qMax(1, remaining())))
            return fail("the watcher did not start in the terminal");
        break;
    case TargetKind::Emacs:
        if (!waitUntil([&] { return target->emacsBuffer(2000) == text; }, qMax(1, remaining())))
            return fail("its server did not answer with the document");
        break;
    case TargetKind::Geany:
    case TargetKind::Kate: {
        const bool ready = waitUntil(
            [&] {
                const auto now = focusedAccessibleText(process.pid(), 500);
                return now && now->editable && now->text.startsWith(text);
            },
            qMax(1, remaining()));
        if (!ready)
            return fail("its document did not take the focus");
        // Geany starts its terminal with the window.
        if (kind == TargetKind::Geany &&
            !waitUntil([&] { return QFileInfo::exists(dir + QStringLiteral("/received.txt")); },
                       qMax(1, remaining())))
            return fail("the watcher did not start in its terminal");
        break;
    }
    case TargetKind::UnwritableField:
    case TargetKind::SlowInsertField:
    case TargetKind::ForgetfulField:
        if (!process.waitForOutput(QStringLiteral("ready\n"), qMax(1, remaining())) ||
            !focusedAccessibleText(process.pid(), qMax(1, remaining())))
            return fail("its field did not take the focus");
        break;
    }
    return target;
}

std::unique_ptr<Target> startGtkEntry(const QString& text)
{
    return startTarget(TargetKind::GtkEntry, text);
}
std::unique_ptr<Target> startGtk4Entry(const QString& text)
{
    return startTarget(TargetKind::Gtk4Entry, text);
}
std::unique_ptr<Target> startReadOnlyA11yEntry(const QString& text)
{
    return startTarget(TargetKind::ReadOnlyText, text);
}
std::unique_ptr<Target> startNoAccessibilityEntry(const QString& text)
{
    return startTarget(TargetKind::NoAccessibilityEntry, text);
}
std::unique_ptr<Target> startTerminal(const QString& text)
{
    return startTarget(TargetKind::Terminal, text);
}
std::unique_ptr<Target> startQtQuickField(const QString& text)
{
    return startTarget(TargetKind::QtQuickField, text);
}
std::unique_ptr<Target> startEditor(const QString& text)
{
    return startTarget(TargetKind::Editor, text);
}
std::unique_ptr<Target> startVteTerminal(const QString& text)
{
    return startTarget(TargetKind::VteTerminal, text);
}
std::unique_ptr<Target> startPtermTerminal(const QString& text)
{
    return startTarget(TargetKind::PtermTerminal, text);
}
std::unique_ptr<Target> startEmacs(const QString& text)
{
    return startTarget(TargetKind::Emacs, text);
}
std::unique_ptr<Target> startGeany(const QString& text, const QString& terminalText)
{
    return startTarget(TargetKind::Geany, text, 20000, terminalText);
}
std::unique_ptr<Target> startKate(const QString& text, const QString& terminalText)
{
    return startTarget(TargetKind::Kate, text, 20000, terminalText);
}

bool Target::focusTerminalPane(int timeoutMs)
{
    if (m_kind != TargetKind::Geany && m_kind != TargetKind::Kate)
        return false;
    // Geany: "Switch to terminal"; Kate: the terminal panel shown, with the focus.
    if (!(m_kind == TargetKind::Kate && m_inTerminalPane) && !key(QStringLiteral("F4")))
        return false;
    const QString started = m_dir->path() + QStringLiteral("/received.txt");
    m_inTerminalPane = waitUntil(
        [&] {
            const auto now = focusedAccessibleText(m_process->pid(), 500);
            // Kate types a cd to the document's folder into the terminal it has just started.
            return now && !now->editable && QFileInfo::exists(started) &&
                   (m_kind != TargetKind::Kate || received().endsWith('\n'));
        },
        timeoutMs);
    return m_inTerminalPane;
}

bool Target::focusDocument(int timeoutMs)
{
    if (m_kind != TargetKind::Geany && m_kind != TargetKind::Kate)
        return false;
    // Geany: "Switch to editor"; Kate: the terminal panel hidden again (F4 shows it too).
    if (m_kind == TargetKind::Geany ? !key(QStringLiteral("F2"))
                                    : m_inTerminalPane && !key(QStringLiteral("F4")))
        return false;
    const bool back = waitUntil(
        [&] {
            const auto now = focusedAccessibleText(m_process->pid(), 500);
            return now && now->editable;
        },
        timeoutMs);
    m_inTerminalPane = !back;
    return back;
}

std::optional<QString> Target::emacsBuffer(int timeoutMs)
{
    if (m_kind != TargetKind::Emacs)
        return std::nullopt;
    const QString out = m_dir->path() + QStringLiteral("/buffer.txt");
    QFile::remove(out);
    const QString write =
        QStringLiteral("(with-current-buffer \"document.txt\" (let ((coding-system-for-write "
                       "'utf-8-unix)) (write-region nil nil \"%1\" nil 'quiet)))")
            .arg(out);
    const RunResult written =
        run(QStringLiteral("emacsclient"),
            {QStringLiteral("--socket-name=") + m_dir->path() + QStringLiteral("/target"),
             QStringLiteral("--eval"), write},
            timeoutMs);
    QFile file(out);
    if (!written.ok() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool Target::isTerminal() const
{
    return m_kind == TargetKind::Terminal || m_kind == TargetKind::VteTerminal ||
           m_kind == TargetKind::PtermTerminal;
}

QByteArray Target::received() const
{
    QFile f(m_dir->path() + QStringLiteral("/received.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Target::selectSecondWord()
{
    return key(QStringLiteral("Home ctrl+Right ctrl+Right ctrl+shift+Left"));
}

bool Target::selectionReads(const QString& text, int timeoutMs) const
{
    QString read;
    if (waitUntil(
            [&] {
                read = focusedAccessibleText(pid(), 0).value_or(AccessibleText()).selectedText();
                return read == text;
            },
            timeoutMs))
        return true;
    qWarning().noquote() << "the selection reads" << read << "instead of" << text;
    return false;
}

bool Target::selectAll()
{
    switch (m_kind) {
    case TargetKind::NoAccessibilityEntry:
        return key(QStringLiteral("ctrl+slash"));
    case TargetKind::Terminal: {
        // Triple-click selects the first line, the text printed there.
        const auto cell = terminalCell(m_window, 0, 0);
        return cell && clickAt(cell->x(), cell->y(), 1, 3);
    }
    case TargetKind::VteTerminal:
    case TargetKind::PtermTerminal: {
        const auto text = firstTextInTerminal(m_window);
        return text && clickAt(text->x(), text->y(), 1, 3);
    }
    case TargetKind::Geany:
    case TargetKind::Kate:
        if (m_inTerminalPane) {
            const auto text = firstTextInTerminal(m_window);
            return text && clickAt(text->x(), text->y(), 1, 3);
        }
        return key(QStringLiteral("ctrl+a"));
    default:
        return key(QStringLiteral("ctrl+a"));
    }
}

bool Target::selectLastWord()
{
    if (m_kind != TargetKind::Terminal)
        return key(QStringLiteral("End ctrl+shift+Left"));
    // The text was printed on the first row from column 0, one cell per character.
    const QString firstRow = m_text.left(terminalColumns).trimmed();
    const qsizetype start = firstRow.lastIndexOf(QLatin1Char(' ')) + 1;
    const qsizetype length = firstRow.size() - start;
    if (length <= 0)
        return false;
    const auto cell = terminalCell(m_window, int(start + length / 2), 0);
    return cell && clickAt(cell->x(), cell->y(), 1, 2);
}

std::optional<QString> Target::readFieldText(int timeoutMs)
{
    switch (m_kind) {
    case TargetKind::GtkEntry: {
        if (!key(QStringLiteral("Return")) || !m_process->waitForFinished(timeoutMs))
            return std::nullopt;
        QString out = QString::fromUtf8(m_process->standardOutput());
        if (out.endsWith(QLatin1Char('\n')))
            out.chop(1);
        return out;
    }
    case TargetKind::NoAccessibilityEntry:
    case TargetKind::UnwritableField:
    case TargetKind::SlowInsertField:
    case TargetKind::ForgetfulField: {
        const qsizetype from = m_process->output().size();
        if (!key(QStringLiteral("Return")) ||
            !m_process->waitForOutput(QStringLiteral("text: "), timeoutMs, from))
            return std::nullopt;
        QByteArray line;
        const bool complete = waitUntil(
            [&] {
                const QByteArray out = m_process->output();
                const qsizetype start = out.indexOf("text: ", from);
                const qsizetype end = out.indexOf('\n', start);
                if (end < 0)
                    return false;
                line = out.mid(start + 6, end - start - 6);
                return true;
            },
            timeoutMs);
        if (!complete)
            return std::nullopt;
        return decodeTkLine(QString::fromUtf8(line));
    }
    case TargetKind::Terminal: {
        const QString path = m_dir->path() + QStringLiteral("/typed.txt");
        auto readAll = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const qsizetype from = readAll().size();
        if (!key(QStringLiteral("Return")))
            return std::nullopt;
        QByteArray line;
        const bool complete = waitUntil(
            [&] {
                const QByteArray all = readAll();
                const qsizetype end = all.indexOf('\n', from);
                if (end < 0)
                    return false;
                line = all.mid(from, end - from);
                return true;
            },
            timeoutMs);
        if (!complete)
            return std::nullopt;
        return QString::fromUtf8(line);
    }
    case TargetKind::Gtk4Entry:
    case TargetKind::ReadOnlyText:
    case TargetKind::QtQuickField:
    case TargetKind::ForgetfulQuickField:
    case TargetKind::Editor:
    case TargetKind::TextEditor:
    case TargetKind::Geany:
    case TargetKind::Kate: {
        const auto state = focusedAccessibleText(m_process->pid(), timeoutMs);
        if (!state)
            return std::nullopt;
        return state->text;
    }
    case TargetKind::Emacs:
        return emacsBuffer(timeoutMs);
    case TargetKind::VteTerminal:
    case TargetKind::PtermTerminal:
        break; // a terminal has no field: see received()
    }
    return std::nullopt;
}

} // namespace testsupport
