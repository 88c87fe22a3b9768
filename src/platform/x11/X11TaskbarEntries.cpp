// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11TaskbarEntries.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {

X11TaskbarEntries::X11TaskbarEntries() : m_connection(x11::Connection::shared()) {}

X11TaskbarEntries::~X11TaskbarEntries() = default;

void X11TaskbarEntries::setListed(QWindow& window, bool listed)
{
    if (!m_connection || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    Display* display = m_connection->display();
    const Window id = Window(window.winId());
    const Atom state = m_connection->atom("_NET_WM_STATE");
    const Atom skipTaskbar = m_connection->atom("_NET_WM_STATE_SKIP_TASKBAR");
    const Atom skipPager = m_connection->atom("_NET_WM_STATE_SKIP_PAGER");
    x11::ErrorTrap trap(display);

    if (window.isVisible()) {
        // A managed window's state belongs to the window manager: ask it.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = listed ? 0 : 1; // _NET_WM_STATE_REMOVE / _ADD
        event.xclient.data.l[1] = long(skipTaskbar);
        event.xclient.data.l[2] = long(skipPager);
        event.xclient.data.l[3] = 1; // source: a normal application
        XSendEvent(display, m_connection->root(), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // A withdrawn window keeps its own state; Qt merges what it finds here into the state
        // it sets when it maps the window.
        QList<Atom> atoms;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data && type == XA_ATOM && format == 32) {
            const auto* items = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                if (items[i] != skipTaskbar && items[i] != skipPager)
                    atoms.append(items[i]);
        }
        if (data)
            XFree(data);
        if (!listed)
            atoms << skipTaskbar << skipPager;
        XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.constData()),
                        int(atoms.size()));
    }
    trap.sync();
}

} // namespace platform
