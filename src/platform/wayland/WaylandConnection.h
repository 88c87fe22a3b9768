// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_proxy;
struct wl_interface;

namespace platform::wayland {

// One global the compositor announces.
struct Global {
    quint32 name = 0;
    QString interface;
    quint32 version = 0;
};

// A connection of Quorvel's own to the compositor, apart from Qt's: the clipboard and the
// synthetic keys must answer while the main thread waits, and Qt's connection is read only
// by its event loop. Events are read through a socket notifier, and during waitUntil().
// Main thread only.
class Connection {
public:
    // A new connection to $WAYLAND_DISPLAY (a name in $XDG_RUNTIME_DIR or a path); nullptr
    // without a compositor. The globals are known when it returns.
    static std::unique_ptr<Connection> open();
    // The one connection the Wayland backends share (nullptr without a compositor).
    static std::shared_ptr<Connection> shared();

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* display() const { return m_display; }
    const QList<Global>& globals() const { return m_globals; }
    // The highest version of a global the compositor offers, 0 when it has none.
    quint32 versionOf(const char* interface) const;
    // Binds the first global of that interface at min(offered, wanted); nullptr when absent.
    // T is the generated type of the interface, e.g. bind<wl_seat>(&wl_seat_interface, 5).
    template <typename T> T* bind(const wl_interface* interface, quint32 wantedVersion) const
    {
        return reinterpret_cast<T*>(bindProxy(interface, wantedVersion));
    }
    // The first seat, bound at the connection's start (nullptr without one).
    wl_seat* seat() const { return m_seat; }

    // Sends what is queued; false once the connection broke.
    bool flush();
    // A round trip: every request so far has been handled and its events dispatched. False
    // when the deadline passed or the connection broke.
    bool roundtrip(int timeoutMs = 1000);
    // Dispatches events until done() holds, the deadline passes or the connection breaks.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    bool isBroken() const;

private:
    Connection(wl_display* display);
    wl_proxy* bindProxy(const wl_interface* interface, quint32 wantedVersion) const;
    void dispatchReadable();
    static void onGlobal(void* data, wl_registry*, quint32 name, const char* interface,
                         quint32 version);
    static void onGlobalRemove(void* data, wl_registry*, quint32 name);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    QList<Global> m_globals;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_lateCallbackSink = false; // where a round trip's late answer lands
};

} // namespace platform::wayland
