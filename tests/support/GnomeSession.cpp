// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/GnomeSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <xkbcommon/xkbcommon.h>

namespace testsupport {

namespace {

constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

QDBusMessage sessionCall(const QString& path, const QString& method, const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), path,
                                                       QLatin1String(sessionInterface), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

quint32 keysymOf(const QString& name)
{
    static const QMap<QString, QString> modifiers{
        {QStringLiteral("ctrl"), QStringLiteral("Control_L")},
        {QStringLiteral("alt"), QStringLiteral("Alt_L")},
        {QStringLiteral("shift"), QStringLiteral("Shift_L")},
        {QStringLiteral("super"), QStringLiteral("Super_L")}};
    const QByteArray latin = modifiers.value(name.toLower(), name).toLatin1();
    return xkb_keysym_from_name(latin.constData(), XKB_KEYSYM_NO_FLAGS);
}

} // namespace

bool onGnome()
{
    return qEnvironmentVariable("QUORVEL_WAYLAND") == QLatin1String("gnome");
}

GnomeKeyboard::~GnomeKeyboard()
{
    if (!m_session.isEmpty())
        sessionCall(m_session, QStringLiteral("Stop"));
}

bool GnomeKeyboard::open()
{
    const QDBusMessage created = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QLatin1String(service),
                                       QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       QLatin1String(service), QStringLiteral("CreateSession")),
        QDBus::Block, 5000);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
        return false;
    m_session = created.arguments().first().value<QDBusObjectPath>().path();
    if (sessionCall(m_session, QStringLiteral("Start")).type() != QDBusMessage::ReplyMessage)
        return false;
    // The first events on a new keyboard are lost.
    for (int i = 0; i < 3; ++i)
        if (!type({}, QStringLiteral("Shift_L")))
            return false;
    return true;
}

bool GnomeKeyboard::notify(quint32 keysym, bool pressed)
{
    return keysym != XKB_KEY_NoSymbol &&
           sessionCall(m_session, QStringLiteral("NotifyKeyboardKeysym"),
                       {QVariant::fromValue(keysym), pressed})
                   .type() == QDBusMessage::ReplyMessage;
}

bool GnomeKeyboard::type(const QStringList& modifiers, const QString& key)
{
    bool ok = true;
    for (const QString& m : modifiers)
        ok = notify(keysymOf(m), true) && ok;
    ok = notify(keysymOf(key), true) && notify(keysymOf(key), false) && ok;
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        ok = notify(keysymOf(*it), false) && ok;
    return ok;
}

bool GnomeKeyboard::keys(const QString& combos)
{
    for (const QString& combo : combos.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QStringList parts = combo.split(QLatin1Char('+'));
        const QString key = parts.takeLast();
        if (!type(parts, key))
            return false;
    }
    return true;
}

std::unique_ptr<ChildProcess> startGnomeEditor(GnomeEditor editor, const QString& text,
                                               QString* filePath)
{
    static int n = 0;
    const QString dir = QDir::tempPath() + QStringLiteral("/quorvel-gnome-editor");
    QDir().mkpath(dir);
    const QString path =
        dir + QStringLiteral("/text-%1-%2.txt").arg(QCoreApplication::applicationPid()).arg(++n);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    file.write(text.toUtf8());
    file.close();
    if (filePath)
        *filePath = path;
    auto process = std::make_unique<ChildProcess>();
    const QString program = editor == GnomeEditor::Gedit ? QStringLiteral("gedit")
                                                         : QStringLiteral("gnome-text-editor");
    // Standalone: not handed to an instance another test left on the bus.
    if (!process->start(program, {QStringLiteral("--standalone"), path},
                        {{QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland")}},
                        {QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("DISPLAY")}))
        return nullptr;
    return process;
}

QString gsettingsGet(const QString& schema, const QString& key, const QString& path)
{
    const QString id = path.isEmpty() ? schema : schema + QLatin1Char(':') + path;
    return QString::fromUtf8(
               run(QStringLiteral("gsettings"), {QStringLiteral("get"), id, key}).standardOutput)
        .trimmed();
}

bool gsettingsSet(const QString& schema, const QString& key, const QString& value,
                  const QString& path)
{
    const QString id = path.isEmpty() ? schema : schema + QLatin1Char(':') + path;
    return run(QStringLiteral("gsettings"), {QStringLiteral("set"), id, key, value}).ok();
}

} // namespace testsupport
