// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/LinuxTrayHost.h"

#include "platform/x11/X11Connection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// A watcher that takes long to answer counts as no host: the answer decides only a hint.
constexpr int busTimeoutMs = 1000;

} // namespace

LinuxTrayHost::LinuxTrayHost() = default;

LinuxTrayHost::~LinuxTrayHost()
{
    if (m_connection && m_listener)
        m_connection->removeListener(m_listener);
}

bool LinuxTrayHost::hasStatusNotifierHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

bool LinuxTrayHost::hasXEmbedTray()
{
    if (!m_connection)
        m_connection = x11::Connection::shared();
    if (!m_connection)
        return false;
    Display* display = m_connection->display();
    if (!m_trayAtom) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display));
        m_trayAtom = m_connection->atom(name.constData());
    }
    return XGetSelectionOwner(display, m_trayAtom) != None;
}

bool LinuxTrayHost::isAvailable()
{
    if (!m_watching) {
        m_sni = hasStatusNotifierHost();
        m_xembed = hasXEmbedTray();
    }
    return m_sni || m_xembed;
}

void LinuxTrayHost::setChangeHandler(std::function<void(bool)> handler)
{
    m_handler = std::move(handler);
    if (m_watching)
        return;
    m_watching = true;
    watchStatusNotifier();
    watchXEmbed();
    m_sni = hasStatusNotifierHost();
    m_xembed = hasXEmbedTray();
    m_reported = m_sni || m_xembed;
}

void LinuxTrayHost::watchStatusNotifier()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_watcher = std::make_unique<QDBusServiceWatcher>(watcherService, bus,
                                                      QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            &LinuxTrayHost::statusNotifierChanged);
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(watcherService, watcherPath, watcherInterface, QLatin1String(signal), this,
                    SLOT(statusNotifierChanged()));
}

void LinuxTrayHost::statusNotifierChanged()
{
    m_sni = hasStatusNotifierHost();
    recheck();
}

void LinuxTrayHost::watchXEmbed()
{
    hasXEmbedTray(); // opens the connection and names the selection
    if (!m_connection)
        return;
    Display* display = m_connection->display();
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &m_xfixesEventBase, &errorBase)) {
        m_xfixesEventBase = -1;
        return;
    }
    XFixesSelectSelectionInput(display, m_connection->window(), m_trayAtom,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(display);
    m_listener = m_connection->addListener([this](XEvent& event) {
        if (event.type != m_xfixesEventBase + XFixesSelectionNotify)
            return;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection != m_trayAtom)
            return;
        m_xembed = notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None;
        recheck();
    });
}

void LinuxTrayHost::recheck()
{
    const bool available = m_sni || m_xembed;
    if (available == m_reported)
        return;
    m_reported = available;
    if (m_handler)
        m_handler(available);
}

} // namespace platform
