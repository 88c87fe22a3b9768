// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <optional>

namespace platform {

// org.freedesktop.Notifications on the session bus: GNOME Shell, Plasma, dunst, xfce4-notifyd
// and the others, each shown the notification in the form it supports (see shape()).
class DesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";

    // What goes over the bus.
    struct Shaped {
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label…
    };
    // The notification for a server with these capabilities. Where it has no "actions", the
    // actions are left out and the body says how to do without them; where it has no "body",
    // the body's text joins the summary as a sentence of its own; where it reads markup in
    // the body, the text is escaped.
    static Shaped shape(const Notification& notification, const QStringList& capabilities);

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    bool notify(const Notification& notification,
                std::function<void(const QString& key)> invoked = {}) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& key);
    void onClosed(uint id, uint reason);

private:
    QStringList capabilities();

    QDBusConnection m_bus;
    std::optional<QStringList> m_capabilities; // asked once, at the first notification
    bool m_subscribed = false;
    QHash<uint, std::function<void(const QString&)>> m_pending; // by the server's id
};

} // namespace platform
