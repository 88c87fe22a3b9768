// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandConnection.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <poll.h>
#include <wayland-client.h>

namespace platform::wayland {

std::unique_ptr<Connection> Connection::open()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return nullptr;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return nullptr;
    std::unique_ptr<Connection> connection(new Connection(display));
    if (!connection->roundtrip(3000))
        return nullptr;
    // The seat's name and capabilities are not needed; binding it is.
    if (const quint32 version = connection->versionOf("wl_seat"))
        connection->m_seat =
            connection->bind<wl_seat>(&wl_seat_interface, std::min<quint32>(version, 5));
    connection->roundtrip(3000);
    return connection;
}

std::shared_ptr<Connection> Connection::shared()
{
    static std::shared_ptr<Connection> connection = open();
    return connection;
}

Connection::Connection(wl_display* display) : m_display(display)
{
    static const wl_registry_listener listener = {&Connection::onGlobal,
                                                  &Connection::onGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    m_notifier =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { dispatchReadable(); });
}

Connection::~Connection()
{
    m_notifier.reset();
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void Connection::onGlobal(void* data, wl_registry*, quint32 name, const char* interface,
                          quint32 version)
{
    static_cast<Connection*>(data)->m_globals.append(
        {name, QString::fromLatin1(interface), version});
}

void Connection::onGlobalRemove(void* data, wl_registry*, quint32 name)
{
    auto& globals = static_cast<Connection*>(data)->m_globals;
    globals.removeIf([name](const Global& g) { return g.name == name; });
}

quint32 Connection::versionOf(const char* interface) const
{
    quint32 best = 0;
    for (const Global& g : m_globals) {
        if (g.interface == QLatin1String(interface))
            best = std::max(best, g.version);
    }
    return best;
}

wl_proxy* Connection::bindProxy(const wl_interface* interface, quint32 wantedVersion) const
{
    for (const Global& g : m_globals) {
        if (g.interface == QLatin1String(interface->name)) {
            const quint32 version = std::min(g.version, wantedVersion);
            return static_cast<wl_proxy*>(wl_registry_bind(m_registry, g.name, interface, version));
        }
    }
    return nullptr;
}

bool Connection::isBroken() const
{
    return wl_display_get_error(m_display) != 0;
}

bool Connection::flush()
{
    if (isBroken())
        return false;
    // A full socket buffer (EAGAIN) drains as the compositor reads: wait for it briefly.
    const QDeadlineTimer deadline(1000);
    while (wl_display_flush(m_display) < 0) {
        if (errno != EAGAIN || deadline.hasExpired())
            return false;
        pollfd pfd{wl_display_get_fd(m_display), POLLOUT, 0};
        ::poll(&pfd, 1, int(deadline.remainingTime()));
    }
    return true;
}

void Connection::dispatchReadable()
{
    if (isBroken()) {
        m_notifier->setEnabled(false);
        return;
    }
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    pollfd pfd{wl_display_get_fd(m_display), POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0)
        wl_display_read_events(m_display);
    else
        wl_display_cancel_read(m_display);
    wl_display_dispatch_pending(m_display);
    flush();
}

bool Connection::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (wl_display_dispatch_pending(m_display) < 0)
            return false;
        if (done())
            return true;
        if (!flush() || deadline.hasExpired())
            return false;
        if (wl_display_prepare_read(m_display) != 0)
            continue;
        pollfd pfd{wl_display_get_fd(m_display), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(std::max<qint64>(0, deadline.remainingTime())));
        if (ready > 0) {
            if (wl_display_read_events(m_display) < 0)
                return false;
        } else {
            wl_display_cancel_read(m_display);
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }
}

bool Connection::roundtrip(int timeoutMs)
{
    bool done = false;
    static const wl_callback_listener listener = {[](void* data, wl_callback* callback, uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(callback);
    }};
    wl_callback* callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &listener, &done);
    if (waitUntil([&done] { return done; }, timeoutMs))
        return true;
    // The answer may still come; it must not write into this frame then.
    if (!done)
        wl_callback_set_user_data(callback, &m_lateCallbackSink);
    return false;
}

} // namespace platform::wayland
