// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace platform::wayland {

// The global shortcut through KDE's shortcut service (org.kde.kglobalaccel, inside KWin on
// Plasma), for KDE sessions without the GlobalShortcuts portal, or where the portal keeps
// other keys. The shortcut shows in System Settings under "Quorvel"; the keys chosen in
// Quorvel's settings are set each time it binds.
class KGlobalAccelShortcut : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.kde.kglobalaccel";

    // keys: Qt key codes with modifiers, e.g. Qt::CTRL | Qt::ALT | Qt::Key_H.
    // component: not "quorvel", which KDE's portal backend names its binding of Quorvel's
    // portal session after (the session token): the two would be one entry with one set of keys.
    explicit KGlobalAccelShortcut(int keys,
                                  QString component = QStringLiteral("app.quorvel.Quorvel"),
                                  QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);
    ~KGlobalAccelShortcut() override;

    static bool isAvailable(QDBusConnection bus = QDBusConnection::sessionBus());

    // Registers the action and its shortcut; false when the service refused it or another
    // program holds the keys. fired runs on the main thread at each press.
    bool start(std::function<void()> fired);
    // The keys the service has for the action now (empty: none).
    QList<int> activeKeys() const;
    // Who holds these keys, as the service names them ("KWin (“Walk Through Windows”)");
    // empty when nobody does or the service does not say.
    static QString holderOf(int keys, QDBusConnection bus = QDBusConnection::sessionBus());

private Q_SLOTS:
    void onPressed(const QString& component, const QString& action, qlonglong timestamp);

private:
    QStringList actionId() const;
    const int m_keys;
    const QString m_component;
    QDBusConnection m_bus;
    QString m_componentPath;
    std::function<void()> m_fired;
};

} // namespace platform::wayland
