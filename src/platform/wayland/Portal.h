// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace platform::wayland {

// Calls of the desktop portal (org.freedesktop.portal.Desktop) that answer through a Request
// object's Response signal rather than a reply.
class Portal : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";

    explicit Portal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Whether the portal has this interface (e.g. "org.freedesktop.portal.GlobalShortcuts"),
    // and its version (0: none). Waits at most timeoutMs for the portal to answer.
    int interfaceVersion(const QString& interface, int timeoutMs = 3000) const;

    // Response codes: 0 success, 1 cancelled by the user, 2 other; -1 the call failed or
    // no answer came within the deadline.
    using Done = std::function<void(int response, const QVariantMap& results)>;
    // Calls interface.method(args..., options) with a fresh handle_token in options, and hands
    // the Response to done (on the main thread, exactly once).
    void request(const QString& interface, const QString& method, QVariantList args,
                 QVariantMap options, Done done, int timeoutMs = 30000);

    QDBusConnection& bus() { return m_bus; }

private:
    QString requestPath(const QString& token) const;
    QDBusConnection m_bus;
    quint64 m_counter = 0;
};

} // namespace platform::wayland
