// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XKBstr.h>
#include <X11/extensions/XRes.h>
#include <algorithm>
#include <cstring>

namespace platform::x11 {

namespace {

// The innermost live trap; traps nest like scopes.
ErrorTrap* g_innermostTrap = nullptr;

Bool isTimestampNotify(Display*, XEvent* event, XPointer arg)
{
    const auto* wanted = reinterpret_cast<const XPropertyEvent*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
           event->xproperty.atom == wanted->atom;
}

Display* openDisplay()
{
    // Follow the display Qt itself uses (it may have been given -display).
    QByteArray name;
    if (auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* qtDisplay = x11->display())
            name = DisplayString(qtDisplay);
    }
    return XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
}

} // namespace

struct TrapHandler {
    static int handle(Display* display, XErrorEvent* error)
    {
        ErrorTrap* outermost = nullptr;
        for (ErrorTrap* trap = g_innermostTrap; trap; trap = trap->m_outer) {
            if (trap->m_display == display) {
                if (trap->m_error == 0)
                    trap->m_error = error->error_code;
                return 0;
            }
            outermost = trap;
        }
        // Another connection's error: whoever handled errors before us decides.
        auto previous =
            outermost ? reinterpret_cast<XErrorHandler>(outermost->m_previousHandler) : nullptr;
        return previous ? previous(display, error) : 0;
    }
};

ErrorTrap::ErrorTrap(_XDisplay* display) : m_display(display), m_outer(g_innermostTrap)
{
    m_previousHandler = reinterpret_cast<void (*)()>(XSetErrorHandler(&TrapHandler::handle));
    g_innermostTrap = this;
}

ErrorTrap::~ErrorTrap()
{
    // Collect this connection's errors before anyone else's handler can see them.
    XSync(m_display, False);
    g_innermostTrap = m_outer;
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previousHandler));
}

int ErrorTrap::sync()
{
    XSync(m_display, False);
    const int error = m_error;
    m_error = 0;
    return error;
}

std::unique_ptr<Connection> Connection::open()
{
    Display* display = openDisplay();
    if (!display)
        return nullptr;
    return std::unique_ptr<Connection>(new Connection(display));
}

std::shared_ptr<Connection> Connection::shared()
{
    static std::weak_ptr<Connection> instance;
    if (auto existing = instance.lock())
        return existing;
    std::shared_ptr<Connection> created(open().release());
    instance = created;
    return created;
}

Connection::Connection(_XDisplay* display) : m_display(display)
{
    m_root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    attributes.override_redirect = True;
    m_window = XCreateWindow(display, m_root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
    m_timestampAtom = atom("_QUORVEL_TIMESTAMP");
    XFlush(display);

    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_context,
                     [this] { dispatchPending(); });
}

Connection::~Connection()
{
    m_notifier.reset();
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

unsigned long Connection::atom(const char* name)
{
    // Atoms live as long as the server: ask once per name.
    auto found = m_atoms.find(name);
    if (found == m_atoms.end())
        found = m_atoms.emplace(name, XInternAtom(m_display, name, False)).first;
    return found->second;
}

int Connection::keycodeAtPosition(const char* xkbKeyName)
{
    XkbDescPtr keyboard = XkbGetMap(m_display, 0, XkbUseCoreKbd);
    if (!keyboard)
        return 0;
    int found = 0;
    if (XkbGetNames(m_display, XkbKeyNamesMask, keyboard) == Success && keyboard->names &&
        keyboard->names->keys) {
        for (int keycode = keyboard->min_key_code; keycode <= keyboard->max_key_code; ++keycode) {
            if (std::strncmp(keyboard->names->keys[keycode].name, xkbKeyName, XkbKeyNameLength) ==
                0) {
                found = keycode;
                break;
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return found;
}

qint64 Connection::clientPid(unsigned long window)
{
    if (window == 0)
        return 0;
    if (m_hasXRes < 0) {
        int eventBase = 0, errorBase = 0;
        m_hasXRes = XResQueryExtension(m_display, &eventBase, &errorBase) ? 1 : 0;
    }
    if (m_hasXRes == 0)
        return 0;
    ErrorTrap trap(m_display); // the window may be gone already
    XResClientIdSpec query{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(m_display, 1, &query, &count, &values) != Success) {
        trap.sync();
        return 0;
    }
    qint64 pid = 0;
    for (long i = 0; i < count && pid == 0; ++i) {
        if (values[i].spec.mask & XRES_CLIENT_ID_PID_MASK)
            pid = std::max<qint64>(0, XResGetClientPid(&values[i]));
    }
    XResClientIdsDestroy(count, values);
    trap.sync();
    return pid;
}

unsigned long Connection::serverTime()
{
    XChangeProperty(m_display, m_window, m_timestampAtom, XA_INTEGER, 8, PropModeAppend, nullptr,
                    0);
    XPropertyEvent wanted{};
    wanted.window = m_window;
    wanted.atom = m_timestampAtom;
    XEvent event;
    XIfEvent(m_display, &event, isTimestampNotify, reinterpret_cast<XPointer>(&wanted));
    scheduleDispatch();
    return event.xproperty.time;
}

int Connection::addListener(Listener listener)
{
    const int id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::move(listener));
    return id;
}

void Connection::removeListener(int id)
{
    std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
}

void Connection::dispatchPending()
{
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        // A listener may add or remove listeners.
        const auto listeners = m_listeners;
        for (const auto& [id, listener] : listeners)
            listener(event);
    }
    m_dispatching = false;
}

void Connection::scheduleDispatch()
{
    if (m_dispatchQueued || XQLength(m_display) == 0)
        return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_dispatchQueued = false;
            dispatchPending();
        },
        Qt::QueuedConnection);
}

} // namespace platform::x11
