// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/KGlobalAccelShortcut.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace platform::wayland {

namespace {

constexpr int kTimeoutMs = 3000;
// The service's flags for setShortcut.
constexpr uint kSetPresent = 2;    // the program is running: the shortcut is active
constexpr uint kNoAutoloading = 4; // these keys, not those stored for the action
constexpr uint kIsDefault = 8;     // the keys are the default, which the user may change

QDBusMessage accelCall(const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(KGlobalAccelShortcut::service), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), method);
    call.setArguments(args);
    return call;
}

} // namespace

KGlobalAccelShortcut::KGlobalAccelShortcut(int keys, QString component, QDBusConnection bus,
                                           QObject* parent)
    : QObject(parent), m_keys(keys), m_component(std::move(component)), m_bus(std::move(bus))
{
    qDBusRegisterMetaType<QList<int>>();
}

KGlobalAccelShortcut::~KGlobalAccelShortcut()
{
    if (m_componentPath.isEmpty())
        return;
    m_bus.disconnect(QLatin1String(service), m_componentPath,
                     QStringLiteral("org.kde.kglobalaccel.Component"),
                     QStringLiteral("globalShortcutPressed"), this,
                     SLOT(onPressed(QString, QString, qlonglong)));
    // Not present any more: the keys go back to other programs while Quorvel is not running.
    m_bus.call(accelCall(QStringLiteral("setInactive"), {actionId()}), QDBus::NoBlock);
}

bool KGlobalAccelShortcut::isAvailable(QDBusConnection bus)
{
    return bus.isConnected() && bus.interface()->isServiceRegistered(QLatin1String(service));
}

QStringList KGlobalAccelShortcut::actionId() const
{
    // component id, action id, their names as shown to the user
    return {m_component, QStringLiteral("rewrite"), QStringLiteral("Quorvel"),
            QCoreApplication::translate("AppDelegate", "Rewrite as me")};
}

bool KGlobalAccelShortcut::start(std::function<void()> fired)
{
    if (!isAvailable(m_bus))
        return false;
    m_fired = std::move(fired);
    const QVariant id = QVariant::fromValue(actionId());
    const QVariant keys = QVariant::fromValue(QList<int>{m_keys});
    if (m_bus.call(accelCall(QStringLiteral("doRegister"), {id}), QDBus::Block, kTimeoutMs)
            .type() == QDBusMessage::ErrorMessage)
        return false;
    m_bus.call(accelCall(QStringLiteral("setShortcut"), {id, keys, kIsDefault}), QDBus::Block,
               kTimeoutMs);
    // The keys chosen in Quorvel's settings, over any stored for the action before.
    const QDBusMessage set = m_bus.call(
        accelCall(QStringLiteral("setShortcut"), {id, keys, kSetPresent | kNoAutoloading}),
        QDBus::Block, kTimeoutMs);
    if (set.type() != QDBusMessage::ReplyMessage)
        return false;

    const QDBusMessage component = m_bus.call(
        accelCall(QStringLiteral("getComponent"), {m_component}), QDBus::Block, kTimeoutMs);
    if (component.type() != QDBusMessage::ReplyMessage || component.arguments().isEmpty())
        return false;
    m_componentPath = component.arguments().first().value<QDBusObjectPath>().path();
    m_bus.connect(QLatin1String(service), m_componentPath,
                  QStringLiteral("org.kde.kglobalaccel.Component"),
                  QStringLiteral("globalShortcutPressed"), this,
                  SLOT(onPressed(QString, QString, qlonglong)));
    return !activeKeys().isEmpty();
}

QString KGlobalAccelShortcut::holderOf(int keys, QDBusConnection bus)
{
    const QDBusMessage reply =
        bus.call(accelCall(QStringLiteral("action"), {keys}), QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // component id, action id, and their names as shown to the user
    const QStringList action = reply.arguments().first().toStringList();
    if (action.size() < 4)
        return {};
    const QString component = action.at(2).isEmpty() ? action.at(0) : action.at(2);
    const QString name = action.at(3).isEmpty() ? action.at(1) : action.at(3);
    return name.isEmpty() || name == component ? component
                                               : QStringLiteral("%1 (“%2”)").arg(component, name);
}

QList<int> KGlobalAccelShortcut::activeKeys() const
{
    const QDBusMessage reply =
        m_bus.call(accelCall(QStringLiteral("shortcut"), {QVariant::fromValue(actionId())}),
                   QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QList<int> keys = qdbus_cast<QList<int>>(reply.arguments().first());
    keys.removeAll(0);
    return keys;
}

void KGlobalAccelShortcut::onPressed(const QString& component, const QString& action, qlonglong)
{
    if (component == m_component && action == QLatin1String("rewrite") && m_fired)
        m_fired();
}

} // namespace platform::wayland
