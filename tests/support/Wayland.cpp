// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Wayland.h"

#include "support/AccessibilityBus.h"
#include "support/Polling.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

namespace testsupport {

QString waylandCompositor()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return qEnvironmentVariable("QUORVEL_WAYLAND");
}

std::unique_ptr<ChildProcess> waylandCopy(const QByteArray& bytes, const QString& type,
                                          bool primary)
{
    auto process = std::make_unique<ChildProcess>();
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

bool typeChord(const QStringList& modifiers, const QString& key)
{
    if (waylandCompositor() == QLatin1String("sway")) {
        QStringList args;
        for (const QString& m : modifiers)
            args << QStringLiteral("-M") << m;
        args << QStringLiteral("-k") << key;
        for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
            args << QStringLiteral("-m") << *it;
        return run(QStringLiteral("wtype"), args).ok();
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

namespace {

QJsonObject focusedNode(const QJsonObject& node)
{
    if (node.value(QLatin1String("focused")).toBool())
        return node;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            const QJsonObject found = focusedNode(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

} // namespace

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

qint64 focusedWindowPid()
{
    if (waylandCompositor() != QLatin1String("sway"))
        return 0;
    const RunResult tree =
        run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!tree.ok())
        return 0;
    const QJsonObject node = focusedNode(QJsonDocument::fromJson(tree.standardOutput).object());
    return node.value(QLatin1String("pid")).toInteger();
}

std::unique_ptr<ChildProcess> startWaylandProgram(WaylandProgram program, const QString& text)
{
    static QTemporaryDir dir; // QML files and terminal scripts, for the test's life
    auto process = std::make_unique<ChildProcess>();
    QMap<QString, QString> env{{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")},
                               {QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland")},
                               {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}};
    const QStringList unset{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("GTK_A11Y"),
                            QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("DISPLAY")};
    switch (program) {
    case WaylandProgram::Gtk3Entry:
        if (!process->start(QStringLiteral("zenity"),
                            {QStringLiteral("--entry"), QStringLiteral("--title=Quorvel target"),
                             QStringLiteral("--text=Field"),
                             QStringLiteral("--entry-text=") + text},
                            env, unset))
            return nullptr;
        break;
    case WaylandProgram::QtQuickField: {
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        const QString path = dir.filePath(QStringLiteral("field.qml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(QStringLiteral("import QtQuick\nimport QtQuick.Controls\n"
                                  "ApplicationWindow { visible: true; width: 420; height: 80;"
                                  " title: \"Quorvel Qt target\"\n"
                                  "  TextField { anchors.fill: parent; focus: true; text: \"%1\";"
                                  " Component.onCompleted: selectAll() } }\n")
                       .arg(escaped)
                       .toUtf8());
        file.close();
        if (!process->start(QStringLiteral("/usr/lib/qt6/bin/qml"), {path}, env, unset))
            return nullptr;
        break;
    }
    case WaylandProgram::Terminal: {
        const QString out = dir.filePath(QStringLiteral("terminal-typed.txt"));
        QFile::remove(out);
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT"), text);
        env.insert(QStringLiteral("QUORVEL_TARGET_OUT"), out);
        if (!process->start(QStringLiteral("foot"),
                            {QStringLiteral("--app-id=quorvel-terminal"), QStringLiteral("sh"),
                             QStringLiteral("-c"),
                             QStringLiteral("printf '%s\\n' \"$QUORVEL_TARGET_TEXT\"; "
                                            "exec cat >\"$QUORVEL_TARGET_OUT\"")},
                            env, unset))
            return nullptr;
        const qint64 pid = process->pid();
        if (!waitUntil([pid] { return focusedWindowPid() == pid; }, 15000)) {
            qWarning() << "the terminal's window never got the focus";
            return nullptr;
        }
        return process;
    }
    }
    const qint64 pid = process->pid();
    if (!focusedAccessibleText(pid, 20000)) {
        qWarning() << "the program's field never showed on the accessibility bus";
        return nullptr;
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
    if (!selected) {
        qWarning() << "the program's text could not be selected";
        return nullptr;
    }
    return process;
}

} // namespace testsupport
