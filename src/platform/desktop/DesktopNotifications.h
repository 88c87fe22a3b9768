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
// and the others. What the server cannot show is left out: actions where it has no
// "actions" capability, the body where it has no "body" one (its text then joins the
// summary); where it reads markup in the body, the text is escaped.
class DesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";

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
