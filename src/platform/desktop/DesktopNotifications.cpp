// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/DesktopNotifications.h"

#include "util/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace platform {

namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
constexpr int capabilitiesTimeoutMs = 3000;
constexpr int notifyTimeoutMs = 10000;

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{}

DesktopNotifications::Shaped DesktopNotifications::shape(const Notification& notification,
                                                         const QStringList& capabilities)
{
    auto joined = [](QString first, const QString& second) {
        if (first.isEmpty() || second.isEmpty())
            return first + second;
        // The first ends its sentence before the second begins.
        if (!first.back().isPunct())
            first += QLatin1Char('.');
        return first + QLatin1Char(' ') + second;
    };
    Shaped shaped{notification.summary, notification.body, {}};
    if (capabilities.contains(QLatin1String("actions"))) {
        for (const auto& [key, label] : notification.actions)
            shaped.actions << key << label;
    } else {
        shaped.body = joined(shaped.body, notification.withoutActions);
    }
    if (!capabilities.contains(QLatin1String("body"))) {
        shaped.summary = joined(shaped.summary, shaped.body);
        shaped.body.clear();
    } else if (capabilities.contains(QLatin1String("body-markup"))) {
        shaped.body = shaped.body.toHtmlEscaped();
    }
    return shaped;
}

QStringList DesktopNotifications::capabilities()
{
    if (!m_capabilities) {
        const QDBusMessage reply =
            m_bus.call(QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                      QLatin1String(interface),
                                                      QStringLiteral("GetCapabilities")),
                       QDBus::Block, capabilitiesTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {}; // asked again next time: the server may be starting
        m_capabilities = reply.arguments().first().toStringList();
    }
    return *m_capabilities;
}

bool DesktopNotifications::notify(const Notification& notification,
                                  std::function<void(const QString& key)> invoked)
{
    if (!m_bus.isConnected())
        return false;
    // A server that is not running may still be started by the bus.
    QDBusConnectionInterface* names = m_bus.interface();
    if (!names->isServiceRegistered(QLatin1String(service)) &&
        !names->activatableServiceNames().value().contains(QLatin1String(service)))
        return false;

    const Shaped shaped = shape(notification, capabilities());
    const QStringList& actions = shaped.actions;
    if (!actions.isEmpty() && !m_subscribed) {
        m_subscribed = true;
        m_bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                      QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                      QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    }

    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                       QLatin1String(interface), QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("app.quorvel.Quorvel")},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}, // normal
    };
    call << QStringLiteral("Quorvel") << uint(0) << QStringLiteral("app.quorvel.Quorvel")
         << shaped.summary << shaped.body << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, notifyTimeoutMs), this);
    const bool wantsActions = !actions.isEmpty() && invoked;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, wantsActions, invoked = std::move(invoked)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    util::logLine(QStringLiteral("❌ [Notifications] The desktop did not show "
                                                 "the notification: ") +
                                  reply.error().message());
                    return;
                }
                if (wantsActions)
                    m_pending.insert(reply.value(), invoked);
            });
    return true;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& key)
{
    const auto it = m_pending.constFind(id);
    if (it == m_pending.cend())
        return;
    const auto invoked = *it;
    invoked(key);
}

void DesktopNotifications::onClosed(uint id, uint)
{
    m_pending.remove(id);
}

} // namespace platform
