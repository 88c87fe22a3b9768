// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace platform::wayland {

class Portal;

// What a global shortcut is, as the desktops' shortcut services take it.
struct ShortcutBinding {
    QString id = QStringLiteral("rewrite");
    // Shown in the desktop's shortcut settings, in the user's language.
    QString description = QCoreApplication::translate("AppDelegate", "Rewrite as me");
    QString preferredTrigger = QStringLiteral("CTRL+ALT+h"); // the portal's notation
};

// The global shortcut through the GlobalShortcuts portal. The shortcut is handed over both
// ways the desktops read it: in CreateSession's options (Plasma 5.27 to 6.0 read only that)
// and through BindShortcuts (Plasma 6.1 and later, GNOME 48 and later; Plasma 6.4 asks the
// user once). The session token stays the same across runs: an unsandboxed program has no
// application id before xdg-desktop-portal 1.19.4, and the KDE portal then names the
// binding after the token, so a new token would be a new binding each start.
class PortalGlobalShortcut : public QObject {
    Q_OBJECT
public:
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";

    explicit PortalGlobalShortcut(Portal& portal, QString sessionToken = QStringLiteral("quorvel"),
                                  ShortcutBinding binding = {}, QObject* parent = nullptr);
    ~PortalGlobalShortcut() override;

    // Opens the session and binds the shortcut; fired runs on the main thread each time the
    // desktop reports it pressed. ready tells once whether the binding stands, with the
    // desktop's description of its trigger when it gives one.
    void start(std::function<void()> fired,
               std::function<void(bool ok, const QString& trigger)> ready = {});
    QString sessionHandle() const { return m_session.path(); }

private Q_SLOTS:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

private:
    void bind();
    void finish(bool ok, const QString& trigger);

    Portal& m_portal;
    const QString m_token;
    const ShortcutBinding m_binding;
    QDBusObjectPath m_session;
    std::function<void()> m_fired;
    std::function<void(bool, const QString&)> m_ready;
};

} // namespace platform::wayland
