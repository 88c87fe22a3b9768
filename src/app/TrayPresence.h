// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace platform {
class TrayHost;
}

// Follows whether the desktop shows tray icons. Without a tray host Quorvel's icon and menu
// are nowhere to be seen, so it says once, in one line, how to reach it instead; and again if
// the host goes away later.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    explicit TrayPresence(platform::TrayHost& host, QObject* parent = nullptr);

    // Checks now and follows the host from here on.
    void start();
    bool isTrayAvailable() const { return m_available; }

    static QString noTrayLine();

Q_SIGNALS:
    void availabilityChanged(bool available);

private:
    void update(bool available);

    platform::TrayHost& m_host;
    bool m_available = false;
};
