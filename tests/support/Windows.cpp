// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Windows.h"

#include "support/Polling.h"

#include <QList>
#include <QRegularExpression>

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

namespace {

// ---- Xlib ----

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A short-lived connection of our own; windows can vanish between two requests,
// so X errors are swallowed while it is open.
class XConnection {
public:
    XConnection() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            m_previousHandler = XSetErrorHandler(ignoreXError);
    }
    ~XConnection()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_previousHandler);
        XCloseDisplay(m_display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    explicit operator bool() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    struct Property {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        QByteArray bytes; // format 32 items are C longs, as Xlib hands them out
    };

    std::optional<Property> property(Window window, Atom name, Atom type = AnyPropertyType) const
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, name, 0, 1 << 20, False, type, &actualType,
                               &actualFormat, &count, &after, &data) != Success)
            return std::nullopt;
        if (actualType == 0) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        Property p;
        p.type = actualType;
        p.format = actualFormat;
        p.count = count;
        const int itemSize = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        if (data) {
            p.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * itemSize);
            XFree(data);
        }
        return p;
    }

    std::vector<unsigned long> cardinals(Window window, const char* name) const
    {
        std::vector<unsigned long> values;
        const auto p = property(window, atom(name));
        if (!p || p->format != 32)
            return values;
        const auto* items = reinterpret_cast<const unsigned long*>(p->bytes.constData());
        values.assign(items, items + p->count);
        return values;
    }

    QString name(Window window) const
    {
        if (const auto p = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
            p && p->format == 8)
            return QString::fromUtf8(p->bytes);
        if (const auto p = property(window, XA_WM_NAME); p && p->format == 8)
            return p->type == XA_STRING ? QString::fromLatin1(p->bytes)
                                        : QString::fromUtf8(p->bytes);
        return {};
    }

    QStringList wmClass(Window window) const
    {
        const auto p = property(window, XA_WM_CLASS, XA_STRING);
        if (!p)
            return {};
        QStringList parts;
        for (const QByteArray& part : p->bytes.split('\0'))
            if (!part.isEmpty())
                parts << QString::fromLatin1(part);
        return parts;
    }

    std::optional<XWindowAttributes> attributes(Window window) const
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, window, &a))
            return std::nullopt;
        return a;
    }

private:
    Display* m_display;
    int (*m_previousHandler)(Display*, XErrorEvent*) = nullptr;
};

// An EWMH request about a window, as a pager sends it to the window manager.
void sendToWindowManager(const XConnection& x, quint64 window, const char* message, long first,
                         long second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = x.atom(message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(x.display());
}

} // namespace

// ---- Windows ------------------------------------------------------------------

std::optional<quint64> waitForWindow(const QString& nameOrClassRegex, int timeoutMs, qint64 pid)
{
    const QRegularExpression pattern(nameOrClassRegex);
    std::optional<quint64> found;
    waitUntil(
        [&] {
            XConnection x;
            if (!x)
                return false;
            for (unsigned long window : x.cardinals(x.root(), "_NET_CLIENT_LIST")) {
                const auto a = x.attributes(window);
                if (!a || a->map_state != IsViewable)
                    continue;
                if (pid != 0) {
                    const auto pids = x.cardinals(window, "_NET_WM_PID");
                    if (pids.empty() || qint64(pids.front()) != pid)
                        continue;
                }
                QStringList names = x.wmClass(window);
                names.prepend(x.name(window));
                for (const QString& name : names) {
                    if (pattern.match(name).hasMatch()) {
                        found = window;
                        return true;
                    }
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<quint64> activeWindow()
{
    XConnection x;
    if (!x)
        return std::nullopt;
    const auto values = x.cardinals(x.root(), "_NET_ACTIVE_WINDOW");
    if (values.empty() || values.front() == 0)
        return std::nullopt;
    return values.front();
}

bool waitForActiveWindow(quint64 window, int timeoutMs)
{
    return waitUntil([&] { return activeWindow() == window; }, timeoutMs);
}

bool activateWindow(quint64 window, int timeoutMs)
{
    {
        XConnection x;
        if (!x)
            return false;
        // Source 2: a pager, which window managers obey.
        sendToWindowManager(x, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    }
    return waitForActiveWindow(window, timeoutMs);
}

std::optional<qint64> windowPid(quint64 window)
{
    XConnection x;
    if (!x)
        return std::nullopt;
    const auto values = x.cardinals(Window(window), "_NET_WM_PID");
    if (values.empty())
        return std::nullopt;
    return qint64(values.front());
}

QString windowName(quint64 window)
{
    XConnection x;
    return x ? x.name(Window(window)) : QString();
}

QStringList windowClass(quint64 window)
{
    XConnection x;
    return x ? x.wmClass(Window(window)) : QStringList();
}

std::optional<QRect> windowGeometry(quint64 window)
{
    XConnection x;
    if (!x)
        return std::nullopt;
    const auto a = x.attributes(Window(window));
    if (!a)
        return std::nullopt;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x.display(), Window(window), x.root(), 0, 0, &rootX, &rootY, &child))
        return std::nullopt;
    return QRect(rootX, rootY, a->width, a->height);
}

bool isMapped(quint64 window)
{
    XConnection x;
    if (!x)
        return false;
    const auto a = x.attributes(Window(window));
    return a && a->map_state == IsViewable;
}

bool windowExists(quint64 window)
{
    XConnection x;
    return x && x.attributes(Window(window)).has_value();
}

QList<quint64> clientWindows(qint64 pid)
{
    QList<quint64> windows;
    XConnection x;
    if (!x)
        return windows;
    for (unsigned long window : x.cardinals(x.root(), "_NET_CLIENT_LIST")) {
        if (pid != 0) {
            const auto pids = x.cardinals(window, "_NET_WM_PID");
            if (pids.empty() || qint64(pids.front()) != pid)
                continue;
        }
        windows.append(window);
    }
    return windows;
}

bool requestClose(quint64 window)
{
    XConnection x;
    if (!x)
        return false;
    // Source 2: a pager, as a task bar's close entry.
    sendToWindowManager(x, window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    return true;
}

QString windowManagerName()
{
    XConnection x;
    if (!x)
        return {};
    const auto check = x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty())
        return {};
    return x.name(Window(check.front()));
}

} // namespace testsupport
