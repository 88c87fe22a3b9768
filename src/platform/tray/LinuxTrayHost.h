// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TrayHost.h"

#include <QObject>
#include <memory>

class QDBusServiceWatcher;

namespace platform {

namespace x11 {
class Connection;
}

// A tray host is either a StatusNotifierItem host (registered with the
// org.kde.StatusNotifierWatcher service on the session bus: KDE, GNOME's AppIndicator
// extension, waybar…) or an XEmbed system tray (the owner of the _NET_SYSTEM_TRAY_S<screen>
// selection: trayer, stalonetray, xfce4-panel…). Both are followed as they come and go: the
// watcher's name and its host signals on the bus, the selection's owner through XFixes.
class LinuxTrayHost final : public QObject, public TrayHost {
    Q_OBJECT
public:
    LinuxTrayHost();
    ~LinuxTrayHost() override;

    bool isAvailable() override;
    void setChangeHandler(std::function<void(bool)> handler) override;

    // Each way on its own, for diagnostics and tests.
    bool hasStatusNotifierHost();
    bool hasXEmbedTray();

private Q_SLOTS:
    void statusNotifierChanged();

private:
    void recheck();
    void watchStatusNotifier();
    void watchXEmbed();

    std::function<void(bool)> m_handler;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    std::shared_ptr<x11::Connection> m_connection;
    unsigned long m_trayAtom = 0;
    int m_xfixesEventBase = -1;
    int m_listener = 0;
    bool m_sni = false;
    bool m_xembed = false;
    bool m_watching = false;
    bool m_reported = false; // what the handler was last told (or the state when it was set)
};

} // namespace platform
