// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TrayHost.h"

#include <functional>

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testsupport {

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A short-lived connection; windows come and go between requests, so errors are ignored.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    int (*previous)(Display*, XErrorEvent*) = display ? XSetErrorHandler(ignoreXError) : nullptr;
    ~Connection()
    {
        if (!display)
            return;
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    }
};

qint64 pidOf(Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = qint64(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

} // namespace

TrayHost::TrayHost() = default;

TrayHost::~TrayHost()
{
    stop();
}

bool TrayHost::trayOwned()
{
    Connection x;
    if (!x.display)
        return false;
    const Atom selection = XInternAtom(x.display, "_NET_SYSTEM_TRAY_S0", False);
    return XGetSelectionOwner(x.display, selection) != 0;
}

bool TrayHost::start(int timeoutMs, int height)
{
    stop();
    m_process = std::make_unique<ChildProcess>();
    // A GTK 2 panel: kept off the accessibility bus, where it has nothing to say.
    if (!m_process->start(QStringLiteral("trayer"),
                          {"--edge", "top", "--align", "right", "--widthtype", "request",
                           "--height", QString::number(height), "--SetDockType", "true",
                           "--transparent", "false", "--tint", "0x4a4a4f"},
                          {{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")}}))
        return false;
    const auto panel = waitForWindow(QStringLiteral("^trayer$"), timeoutMs, m_process->pid());
    if (!panel || !waitUntil(&TrayHost::trayOwned, timeoutMs)) {
        qWarning().noquote() << "trayer did not come up (" << (panel ? "panel shown" : "no panel")
                             << (m_process->isRunning() ? ", running" : ", ended") << ", DISPLAY"
                             << qgetenv("DISPLAY") << "):" << m_process->output();
        stop();
        return false;
    }
    m_panel = *panel;
    return true;
}

void TrayHost::stop()
{
    if (m_process)
        m_process->stop();
    m_process.reset();
    m_panel = 0;
}

bool TrayHost::isRunning() const
{
    return m_process && m_process->isRunning();
}

QList<quint64> TrayHost::icons(qint64 pid) const
{
    QList<quint64> found;
    Connection x;
    if (!x.display || !m_panel)
        return found;
    const std::function<void(Window, int)> walk = [&](Window window, int depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (depth > 4 || !XQueryTree(x.display, window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            const Window child = children[i];
            if (!XGetWindowAttributes(x.display, child, &a) || a.map_state != IsViewable)
                continue;
            const qint64 owner = pidOf(x.display, child);
            if (owner != 0 && owner != qint64(m_process->pid()) && (pid == 0 || owner == pid))
                found.append(child);
            else
                walk(child, depth + 1);
        }
        if (children)
            XFree(children);
    };
    walk(Window(m_panel), 0);
    return found;
}

std::optional<quint64> TrayHost::waitForIcon(qint64 pid, int timeoutMs) const
{
    std::optional<quint64> icon;
    waitUntil(
        [&] {
            const QList<quint64> all = icons(pid);
            if (!all.isEmpty())
                icon = all.first();
            return icon.has_value();
        },
        timeoutMs);
    return icon;
}

} // namespace testsupport
