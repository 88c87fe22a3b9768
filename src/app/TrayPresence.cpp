// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayPresence.h"

#include "platform/TrayHost.h"
#include "util/Log.h"

#include <QPointer>

TrayPresence::TrayPresence(platform::TrayHost& host, QObject* parent)
    : QObject(parent), m_host(host)
{}

QString TrayPresence::noTrayLine()
{
    return QStringLiteral(
        "⚠️ [Tray] No tray host is running, so Quorvel has no tray icon: start "
        "Quorvel again (application menu or \"quorvel\") to open its Settings, "
        "\"quorvel --quit\" to quit it");
}

void TrayPresence::start()
{
    m_host.setChangeHandler([self = QPointer(this)](bool available) {
        if (self)
            self->update(available);
    });
    m_available = m_host.isAvailable();
    if (!m_available)
        util::logLine(noTrayLine());
}

void TrayPresence::update(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    util::logLine(available ? QStringLiteral("✅ [Tray] A tray host is running: the icon is in "
                                             "the tray")
                            : noTrayLine());
    Q_EMIT availabilityChanged(available);
}
