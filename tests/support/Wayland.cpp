// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Wayland.h"

#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySynth.h"
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

#include "support/AccessibilityBus.h"
#include "support/Polling.h"
#include "support/Targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtDebug>

#include <linux/input-event-codes.h>

namespace testsupport {

QString waylandCompositor()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return qEnvironmentVariable("QUORVEL_WAYLAND");
}

namespace {

// wl-copy keeps the bytes it serves in a directory of its own in /tmp, which it removes when
// it ends by itself (another selection took its place) but not when it is signalled. One still
// serving when the test is done with it is ended as another program's copy would end it.
class WaylandCopy final : public ChildProcess {
public:
    explicit WaylandCopy(bool primary) : m_primary(primary) {}
    ~WaylandCopy() override
    {
        if (!isRunning())
            return;
        QStringList args{QStringLiteral("--clear")};
        if (m_primary)
            args << QStringLiteral("--primary");
        if (run(QStringLiteral("wl-copy"), args).ok() && !waitForFinished(5000))
            qWarning() << "wl-copy went on serving after the selection was cleared";
    }

private:
    const bool m_primary;
};

} // namespace

std::unique_ptr<ChildProcess> waylandCopy(const QByteArray& bytes, const QString& type,
                                          bool primary)
{
    auto process = std::make_unique<WaylandCopy>(primary);
    QStringList args{QStringLiteral("--foreground"), QStringLiteral("--type"), type};
    if (primary)
        args << QStringLiteral("--primary");
    if (!process->start(QStringLiteral("wl-copy"), args))
        return nullptr;
    process->write(bytes);
    process->closeWriteChannel();
    return process;
}

std::optional<QByteArray> waylandPaste(const QString& type, bool primary)
{
    QStringList args{QStringLiteral("--no-newline")};
    if (!type.isEmpty())
        args << QStringLiteral("--type") << type;
    if (primary)
        args << QStringLiteral("--primary");
    const RunResult result = run(QStringLiteral("wl-paste"), args, 10000);
    if (!result.ok())
        return std::nullopt;
    return result.standardOutput;
}

QStringList waylandPasteTypes()
{
    const RunResult result = run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
    if (!result.ok())
        return {};
    return QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

// evdev codes of the keys the tests type.
quint32 evdevCode(const QString& name)
{
    static const QHash<QString, quint32> named = {{QStringLiteral("ctrl"), KEY_LEFTCTRL},
                                                  {QStringLiteral("alt"), KEY_LEFTALT},
                                                  {QStringLiteral("shift"), KEY_LEFTSHIFT},
                                                  {QStringLiteral("super"), KEY_LEFTMETA},
                                                  {QStringLiteral("End"), KEY_END},
                                                  {QStringLiteral("Home"), KEY_HOME},
                                                  {QStringLiteral("Return"), KEY_ENTER},
                                                  {QStringLiteral("Escape"), KEY_ESC},
                                                  {QStringLiteral("F4"), KEY_F4}};
    if (const auto it = named.constFind(name); it != named.constEnd())
        return *it;
    static const quint32 letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                      KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                      KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    if (name.size() == 1 && name.at(0) >= QLatin1Char('a') && name.at(0) <= QLatin1Char('z'))
        return letters[name.at(0).unicode() - 'a'];
    return 0;
}

} // namespace

bool typeChord(const QStringList& modifiers, const QString& key)
{
    if (waylandCompositor() == QLatin1String("sway")) {
        // The user's keyboard, played by a virtual keyboard of the test's own (wtype's keys,
        // each from a keyboard that lives for one command, do not reach GTK windows on sway
        // 1.7).
        static std::shared_ptr<platform::wayland::Connection> connection =
            platform::wayland::Connection::open();
        static platform::wayland::WaylandKeySynth keyboard(connection);
        QList<quint32> held;
        for (const QString& m : modifiers)
            held << evdevCode(m);
        const quint32 code = evdevCode(key);
        if (!code || held.contains(0u))
            return false;
        return keyboard.postKey(code, held);
    }
    // KWin reads the keyboard of the X server its window sits on.
    QStringList chord = modifiers;
    chord << key;
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("QUORVEL_HOST_DISPLAY"));
    xdotool.setProcessEnvironment(env);
    xdotool.start(
        QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord.join(QLatin1Char('+'))});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

bool grantKWinInterfaces(const QString& executable, const QStringList& interfaces)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (!QDir().mkpath(dir))
        return false;
    const QString name = QFileInfo(executable).fileName();
    QFile file(dir + QStringLiteral("/quorvel-test-") + name + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                              "NoDisplay=true\nX-KDE-Wayland-Interfaces=%3\n")
                   .arg(name, executable, interfaces.join(QLatin1Char(',')))
                   .toUtf8());
    return file.flush();
}

namespace {

// KWin: a script prints the active window's process into KWin's log, which the session
// keeps; read back from there.
qint64 kwinActivePid()
{
    static int serial = 0;
    const QString marker = QStringLiteral("quorvel-test-active-%1-%2")
                               .arg(QCoreApplication::applicationPid())
                               .arg(++serial);
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX.js"));
    if (!script.open())
        return 0;
    script.write(QStringLiteral("const c = workspace.activeClient;\n"
                                "print('%1 ' + (c ? c.pid : 0));\n")
                     .arg(marker)
                     .toUtf8());
    script.flush();
    const QString plugin = QFileInfo(script.fileName()).completeBaseName();
    const RunResult loaded =
        run(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.kde.KWin"), QStringLiteral("--object-path"),
             QStringLiteral("/Scripting"), QStringLiteral("--method"),
             QStringLiteral("org.kde.kwin.Scripting.loadScript"), script.fileName(), plugin});
    const QString id = QString::fromUtf8(loaded.standardOutput)
                           .remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (!loaded.ok() || id.isEmpty())
        return 0;
    run(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.kde.KWin"), QStringLiteral("--object-path"),
         QString(QLatin1Char('/') + id), QStringLiteral("--method"),
         QStringLiteral("org.kde.kwin.Script.run")});
    run(QStringLiteral("gdbus"),
        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
         QStringLiteral("org.kde.KWin"), QStringLiteral("--object-path"),
         QStringLiteral("/Scripting"), QStringLiteral("--method"),
         QStringLiteral("org.kde.kwin.Scripting.unloadScript"), plugin});
    qint64 pid = 0;
    waitUntil(
        [&] {
            QFile log(qEnvironmentVariable("QUORVEL_SESSION_DIR") +
                      QStringLiteral("/logs/wl-kwin.log"));
            if (!log.open(QIODevice::ReadOnly))
                return false;
            const QString text = QString::fromUtf8(log.readAll());
            const qsizetype at = text.lastIndexOf(marker + QLatin1Char(' '));
            if (at < 0)
                return false;
            pid = text.mid(at + marker.size() + 1)
                      .section(QLatin1Char('\n'), 0, 0)
                      .trimmed()
                      .toLongLong();
            return true;
        },
        2000);
    return pid;
}

} // namespace

qint64 focusedWindowPid()
{
    if (waylandCompositor() == QLatin1String("kwin"))
        return kwinActivePid();
    if (waylandCompositor() != QLatin1String("sway"))
        return 0;
    const RunResult tree =
        run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree.ok())
        return 0;
    const QJsonObject node =
        platform::wayland::sway::focusedNode(QJsonDocument::fromJson(tree.standardOutput).object());
    return node.value(QLatin1String("pid")).toInteger();
}

namespace {

QTemporaryDir& programFiles() // QML files and terminal transcripts, for the test's life
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QByteArray terminalTranscript()
{
    QFile file(programFiles().filePath(QStringLiteral("terminal-typed.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// What a program started natively on Wayland gets set and unset in its environment.
struct ProgramEnvironment {
    QMap<QString, QString> set{{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")},
                               {QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland")},
                               {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}};
    QStringList unset{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("GTK_A11Y"),
                      QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("DISPLAY")};
};

bool startZenityEntry(ChildProcess& process, const QString& text, const ProgramEnvironment& env)
{
    return process.start(QStringLiteral("zenity"),
                         {QStringLiteral("--entry"), QStringLiteral("--title=Quorvel target"),
                          QStringLiteral("--text=Field"), QStringLiteral("--entry-text=") + text},
                         env.set, env.unset);
}

bool startQtQuickField(ChildProcess& process, const QString& text, const ProgramEnvironment& env)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    const QString path = programFiles().filePath(QStringLiteral("field.qml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("import QtQuick\nimport QtQuick.Controls\n"
                              "ApplicationWindow { visible: true; width: 420; height: 80;"
                              " title: \"Quorvel Qt target\"\n"
                              "  TextField { anchors.fill: parent; focus: true; text: \"%1\";"
                              " Component.onCompleted: selectAll() } }\n")
                   .arg(escaped)
                   .toUtf8());
    file.close();
    return process.start(QStringLiteral("/usr/lib/qt6/bin/qml"), {path}, env.set, env.unset);
}

// foot or sakura running cat, the text printed above it; what is typed goes to the transcript.
bool startTerminal(ChildProcess& process, WaylandProgram program, const QString& text,
                   ProgramEnvironment env)
{
    const QString out = programFiles().filePath(QStringLiteral("terminal-typed.txt"));
    QFile::remove(out);
    env.set.insert(QStringLiteral("QUORVEL_TARGET_TEXT"), text);
    env.set.insert(QStringLiteral("QUORVEL_TARGET_OUT"), out);
    const QString script = QStringLiteral("printf '%s\\n' \"$QUORVEL_TARGET_TEXT\"; "
                                          "exec cat >\"$QUORVEL_TARGET_OUT\"");
    if (program == WaylandProgram::Terminal)
        return process.start(QStringLiteral("foot"),
                             {QStringLiteral("--app-id=quorvel-terminal"), QStringLiteral("sh"),
                              QStringLiteral("-c"), script},
                             env.set, env.unset);
    return process.start(QStringLiteral("sakura"),
                         {QStringLiteral("-x"), QStringLiteral("sh -c '%1'").arg(script)}, env.set,
                         env.unset);
}

// Kate on a document of its own, with settings and sessions of its own: nothing of an earlier
// Kate comes back (a saved session brings its terminal panel back shown). Its terminal panel
// runs the watcher, which writes what reaches it to the transcript.
bool launchKate(ChildProcess& process, const QString& text, ProgramEnvironment env)
{
    QDir dir(programFiles().filePath(QStringLiteral("kate")));
    dir.removeRecursively();
    const QString file = dir.filePath(QStringLiteral("document.txt"));
    const QString shell = dir.filePath(QStringLiteral("watcher.sh"));
    const QString out = programFiles().filePath(QStringLiteral("terminal-typed.txt"));
    QFile::remove(out);
    QFile document(file);
    QFile watcher(shell);
    if (!dir.mkpath(QStringLiteral("config")) || !dir.mkpath(QStringLiteral("data")) ||
        !document.open(QIODevice::WriteOnly) || document.write(text.toUtf8()) < 0 ||
        !watcher.open(QIODevice::WriteOnly) || watcher.write(watcherShell()) < 0 ||
        !watcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    document.close();
    watcher.close();
    env.set.insert(QStringLiteral("SHELL"), shell);
    env.set.insert(QStringLiteral("QUORVEL_TARGET_TEXT"), QStringLiteral("quorvel terminal pane"));
    env.set.insert(QStringLiteral("QUORVEL_TARGET_OUT"), out);
    env.set.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.set.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    return process.start(QStringLiteral("kate"), {QStringLiteral("-n"), file}, env.set, env.unset);
}

// Until the compositor names the process's window as focused; says which window never was.
bool waitFocused(qint64 pid, const char* window)
{
    if (waitUntil([pid] { return focusedWindowPid() == pid; }, 15000))
        return true;
    qWarning().noquote() << window << "never got the focus";
    return false;
}

// Until the process's focused field is on the accessibility bus with all its text selected.
bool waitSelectedOnTheBus(qint64 pid, const QString& text)
{
    if (!focusedAccessibleText(pid, 20000)) {
        qWarning() << "the program's field never showed on the accessibility bus";
        return false;
    }
    // Whether focusing selects the text differs between compositors (sway yes, KWin no).
    const bool selected = waitUntil(
        [&] {
            const auto field = focusedAccessibleText(pid, 500);
            if (field && field->selectedText() == text)
                return true;
            typeChord({QStringLiteral("ctrl")}, QStringLiteral("a"));
            return false;
        },
        10000);
    if (!selected)
        qWarning() << "the program's text could not be selected";
    return selected;
}

} // namespace

std::unique_ptr<ChildProcess> startWaylandProgram(WaylandProgram program, const QString& text)
{
    auto process = std::make_unique<ChildProcess>();
    ProgramEnvironment env;
    bool ready = false;
    switch (program) {
    case WaylandProgram::Gtk3EntryOffTheBus:
        env.set.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.unset.removeAll(QStringLiteral("NO_AT_BRIDGE"));
        ready = startZenityEntry(*process, text, env) &&
                waitFocused(process->pid(), "the program's window");
        // Nothing to check it by: GTK selects the text on focus on sway, not on KWin.
        if (ready)
            typeChord({QStringLiteral("ctrl")}, QStringLiteral("a"));
        break;
    case WaylandProgram::Gtk3Entry:
        ready = startZenityEntry(*process, text, env) && waitSelectedOnTheBus(process->pid(), text);
        break;
    case WaylandProgram::QtQuickField:
        ready =
            startQtQuickField(*process, text, env) && waitSelectedOnTheBus(process->pid(), text);
        break;
    case WaylandProgram::Terminal:
    case WaylandProgram::VteTerminal:
        ready = startTerminal(*process, program, text, env) &&
                waitFocused(process->pid(), "the terminal's window");
        break;
    case WaylandProgram::KateWithTerminal:
        // Kate starts its terminal the first time the panel shows; the process holds a
        // pseudo-terminal from then on.
        ready = launchKate(*process, text, env) && waitFocused(process->pid(), "Kate's window") &&
                focusKatePane(process->pid(), false) && focusKatePane(process->pid(), true) &&
                focusKatePane(process->pid(), false) && waitSelectedOnTheBus(process->pid(), text);
        break;
    }
    if (!ready)
        return nullptr;
    return process;
}

bool focusKatePane(qint64 pid, bool terminal)
{
    const auto inTerminal = [pid] {
        const auto focused = focusedAccessibleText(pid, 500);
        return focused && !focused->editable;
    };
    // Where Kate starts, no key is needed (the document); the panel toggles with F4.
    if (!focusedAccessibleText(pid, 20000))
        return false;
    if (inTerminal() != terminal && !typeChord({}, QStringLiteral("F4")))
        return false;
    const bool focused = waitUntil(
        [&] {
            // Kate types a cd to the document's folder into the terminal it has just started.
            return inTerminal() == terminal && (!terminal || terminalTranscript().endsWith('\n'));
        },
        15000);
    if (!focused)
        qWarning() << "Kate's" << (terminal ? "terminal panel" : "document")
                   << "never got the focus";
    return focused;
}

namespace {

// The application of that pid on the accessibility bus; caller unrefs.
AtspiAccessible* applicationOf(qint64 pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    atspi_accessible_clear_cache(desktop);
    GError* error = nullptr;
    AtspiAccessible* result = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (int i = 0; i < count && !result; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (app && atspi_accessible_get_process_id(app, &error) == pid)
            result = static_cast<AtspiAccessible*>(g_object_ref(app));
        g_clear_error(&error);
        if (app)
            g_object_unref(app);
    }
    g_object_unref(desktop);
    return result;
}

bool hasState(AtspiAccessible* node, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

} // namespace

std::optional<bool> accessibleWindowActive(qint64 pid, const QString& name)
{
    AtspiAccessible* app = applicationOf(pid);
    if (!app)
        return std::nullopt;
    // The windows are the application's own children; a search through their contents would
    // spend itself in the first window's controls (Settings has hundreds).
    std::optional<bool> active;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(app, &error);
    g_clear_error(&error);
    for (int i = 0; i < count && !active.value_or(false); ++i) {
        AtspiAccessible* window = atspi_accessible_get_child_at_index(app, i, &error);
        g_clear_error(&error);
        if (!window)
            continue;
        const AtspiRole role = atspi_accessible_get_role(window, &error);
        g_clear_error(&error);
        gchar* own = atspi_accessible_get_name(window, &error);
        g_clear_error(&error);
        const bool named = own && QString::fromUtf8(own) == name;
        g_free(own);
        if (named &&
            (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW))
            active = hasState(window, ATSPI_STATE_ACTIVE);
        g_object_unref(window);
    }
    g_object_unref(app);
    return active;
}

QString waylandScreenshot(const QString& fileName)
{
    const QString dir = QStringLiteral(QUORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + fileName;
    QFile::remove(path);
    RunResult result;
    if (waylandCompositor() == QLatin1String("sway")) {
        result = run(QStringLiteral("grim"), {path});
    } else if (waylandCompositor() == QLatin1String("gnome")) {
        result = run(QStringLiteral("gnome-screenshot"), {QStringLiteral("-f"), path}, 15000);
    } else {
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("QUORVEL_HOST_DISPLAY"));
        import.setProcessEnvironment(env);
        import.start(QStringLiteral("import"),
                     {QStringLiteral("-window"), QStringLiteral("root"), path});
        result.finished = import.waitForFinished(15000);
        result.exitCode = import.exitCode();
    }
    return result.ok() && QFile::exists(path) ? path : QString();
}

std::unique_ptr<ChildProcess> ownClipboard(const QList<std::pair<QString, QByteArray>>& formats)
{
    QStringList args;
    for (const auto& [type, bytes] : formats)
        args << type << QString::fromLatin1(bytes.toBase64());
    auto owner = std::make_unique<ChildProcess>();
    if (!owner->start(QStringLiteral(QUORVEL_BINARY_DIR "/tests/quorvel-test-clipboard-owner"),
                      args) ||
        !owner->waitForOutput(QStringLiteral("owning"), 10000))
        return nullptr;
    return owner;
}

} // namespace testsupport
