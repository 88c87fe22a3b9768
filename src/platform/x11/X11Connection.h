// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Xlib's own types, declared without its headers: those define macros (None, Bool, Status,
// KeyPress…) that break Qt's.
struct _XDisplay;
union _XEvent;

namespace platform::x11 {

// An Xlib connection of our own, apart from Qt's xcb one, read through a socket notifier so
// an idle Quorvel never wakes up. Main thread only.
class Connection {
public:
    using Listener = std::function<void(_XEvent&)>;

    // A new connection to $DISPLAY; nullptr without an X server.
    static std::unique_ptr<Connection> open();
    // The connection the key grab, the synthetic keys and the window queries share: the
    // synthetic keys must be able to release the keyboard grab, and only the client that
    // holds a grab can do that.
    static std::shared_ptr<Connection> shared();

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    _XDisplay* display() const { return m_display; }
    unsigned long root() const { return m_root; }
    // An unmapped window of ours for timestamps, selection transfers and client messages.
    unsigned long window() const { return m_window; }
    unsigned long atom(const char* name);
    // The keycode of a physical key position by its XKB name ("AC06" is where QWERTY has H),
    // whatever the layout; 0 when the keyboard description has no such key.
    int keycodeAtPosition(const char* xkbKeyName);

    // The process of the X client that created the window, as the server knows it from the
    // client's socket (X-Resource); 0 for a window that is gone, a remote client, or a server
    // without the extension. Unlike _NET_WM_PID, it holds for sandboxed programs and for
    // those that do not set the property.
    qint64 clientPid(unsigned long window);

    // A current server timestamp: a zero-length append to a property of our window, answered
    // by the PropertyNotify that carries the server's time.
    unsigned long serverTime();

    // Every event read from the connection goes to every listener, in order.
    int addListener(Listener listener);
    void removeListener(int id);

    // Hands every event already read or readable to the listeners.
    void dispatchPending();
    // Calls that wait for a reply may pull events into Xlib's queue without the socket ever
    // becoming readable again; they come here so those events are handled on the next turn
    // of the event loop.
    void scheduleDispatch();

private:
    explicit Connection(_XDisplay* display);

    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_window = 0;
    unsigned long m_timestampAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QObject m_context;
    int m_hasXRes = -1; // not asked yet
    bool m_dispatchQueued = false;
    bool m_dispatching = false;
    int m_nextListenerId = 1;
    std::vector<std::pair<int, Listener>> m_listeners;
    std::map<std::string, unsigned long, std::less<>> m_atoms;
};

// Catches the X errors of one connection while it lives, instead of the process-wide
// handler (Xlib's default one ends the process). Errors are asynchronous: sync() waits for
// the server to have processed every request so far.
class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // The first error code since the trap was set or last synced, 0 for none.
    int sync();

private:
    friend struct TrapHandler;
    _XDisplay* m_display;
    ErrorTrap* m_outer;
    void (*m_previousHandler)() = nullptr; // Xlib's XErrorHandler, stored untyped
    int m_error = 0;
};

} // namespace platform::x11
