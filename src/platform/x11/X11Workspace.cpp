// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11Workspace.h"

#include "platform/desktop/ApplicationNames.h"
#include "platform/x11/X11Connection.h"

#include <QDesktopServices>
#include <QSet>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace platform {

namespace {

// WM_CLASS values of well-known terminal emulators, lower case (instance or class part).
const QSet<QString>& terminalClasses()
{
    static const QSet<QString> classes = {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("konsole"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("tilix"),
        QStringLiteral("terminator"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("lxterminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminology"),
        QStringLiteral("sakura"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("yakuake"),
        QStringLiteral("eterm"),
        QStringLiteral("roxterm"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("io.elementary.terminal"),
        QStringLiteral("cool-retro-term"),
    };
    return classes;
}

// One property as raw bytes (format 8) or items (format 32, as longs); empty when absent.
struct Property {
    unsigned long type = 0;
    int format = 0;
    unsigned long count = 0;
    QByteArray bytes;
};

Property readProperty(Display* display, Window window, Atom property, Atom type)
{
    Property result;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &after, &data) != Success)
        return result;
    if (data && actualType != 0) {
        result.type = actualType;
        result.format = actualFormat;
        result.count = count;
        const size_t unit = actualFormat == 32 ? sizeof(long) : size_t(actualFormat / 8);
        result.bytes = QByteArray(reinterpret_cast<const char*>(data), int(count * unit));
    }
    if (data)
        XFree(data);
    return result;
}

unsigned long firstItem(const Property& property)
{
    if (property.format != 32 || property.count < 1)
        return 0;
    return *reinterpret_cast<const unsigned long*>(property.bytes.constData());
}

} // namespace

X11Workspace::X11Workspace() : m_connection(x11::Connection::shared()) {}

X11Workspace::~X11Workspace() = default;

bool X11Workspace::isTerminalClass(const QString& wmClass)
{
    return terminalClasses().contains(wmClass.toLower());
}

bool X11Workspace::holdsPseudoTerminalMaster(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Every pseudo-terminal master is an open file of /dev/ptmx (or of the devpts instance's
    // own ptmx node); a program that draws a terminal keeps its master open for as long as the
    // terminal lives.
    const QByteArray dir = "/proc/" + QByteArray::number(pid) + "/fd";
    DIR* fds = ::opendir(dir.constData());
    if (!fds)
        return false; // gone, or another user's: only the class name can tell
    bool found = false;
    char target[64];
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = dir + '/' + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        if (std::strcmp(target, "/dev/ptmx") == 0 || std::strcmp(target, "/dev/pts/ptmx") == 0) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!m_connection)
        return std::nullopt;
    Display* display = m_connection->display();
    const Atom activeAtom = m_connection->atom("_NET_ACTIVE_WINDOW");
    const Atom pidAtom = m_connection->atom("_NET_WM_PID");
    const Atom nameAtom = m_connection->atom("_NET_WM_NAME");
    const Atom utf8Atom = m_connection->atom("UTF8_STRING");
    const Atom gtkIdAtom = m_connection->atom("_GTK_APPLICATION_ID");
    const Atom kdeFileAtom = m_connection->atom("_KDE_NET_WM_DESKTOP_FILE");

    x11::ErrorTrap trap(display);
    const Window active =
        firstItem(readProperty(display, m_connection->root(), activeAtom, XA_WINDOW));
    if (active == 0)
        return std::nullopt;

    RunningApplication app;
    app.windowId = active;
    // The server's answer first: a sandboxed program's _NET_WM_PID counts in its own
    // namespace, and some programs do not set it at all (Tk, many older toolkits).
    app.pid = m_connection->clientPid(active);
    if (app.pid == 0)
        app.pid = qint64(firstItem(readProperty(display, active, pidAtom, XA_CARDINAL)));

    // WM_CLASS is "instance\0class\0".
    const Property wmClass = readProperty(display, active, XA_WM_CLASS, XA_STRING);
    const QList<QByteArray> classParts = wmClass.bytes.split('\0');
    const QString instance =
        classParts.value(0).isEmpty() ? QString() : QString::fromLocal8Bit(classParts.value(0));
    app.wmClass = QString::fromLocal8Bit(classParts.value(1));

    // The name the desktop shows for it, from its desktop entry: found by the application
    // id GTK and KDE programs put on their windows, else by the window class.
    const QString gtkId =
        QString::fromUtf8(readProperty(display, active, gtkIdAtom, utf8Atom).bytes);
    const QString kdeFile =
        QString::fromUtf8(readProperty(display, active, kdeFileAtom, utf8Atom).bytes);
    app.localizedName = desktop::applicationName({gtkId, kdeFile, app.wmClass, instance});
    if (app.localizedName.isEmpty())
        app.localizedName = app.wmClass;
    if (app.localizedName.isEmpty())
        app.localizedName =
            QString::fromUtf8(readProperty(display, active, nameAtom, utf8Atom).bytes);
    if (app.localizedName.isEmpty())
        app.localizedName = QString::fromLocal8Bit(
            readProperty(display, active, XA_WM_NAME, AnyPropertyType).bytes);
    // What a terminal is, not what it is called; the names only cover a terminal whose
    // process cannot be looked at (another user's, or on another machine).
    app.isTerminal = holdsPseudoTerminalMaster(app.pid) || isTerminalClass(app.wmClass) ||
                     isTerminalClass(instance);

    // Window managers may leave _NET_ACTIVE_WINDOW naming a window that is gone.
    if (trap.sync() != 0)
        return std::nullopt;
    m_connection->scheduleDispatch();
    return app;
}

void X11Workspace::activate(const RunningApplication& app)
{
    if (!m_connection || app.windowId == 0)
        return;
    Display* display = m_connection->display();
    const Window window = app.windowId;
    {
        x11::ErrorTrap trap(display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || trap.sync() != 0)
            return; // the window is gone
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = m_connection->atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: a pager, i.e. on the user's explicit request
    event.xclient.data.l[1] = long(m_connection->serverTime());
    event.xclient.data.l[2] = 0; // no window of ours is active
    x11::ErrorTrap trap(display);
    XSendEvent(display, m_connection->root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    trap.sync();
    m_connection->scheduleDispatch();
}

std::optional<QRect> X11Workspace::windowFrame(const RunningApplication& app)
{
    if (!m_connection || app.windowId == 0)
        return std::nullopt;
    Display* display = m_connection->display();
    const Window window = app.windowId;
    x11::ErrorTrap trap(display);
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The client area's own place: a reparenting window manager keeps it inside its frame,
    // so its x and y are relative to that frame, not to the desktop.
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, m_connection->root(), 0, 0, &x, &y, &child) ||
        trap.sync() != 0)
        return std::nullopt; // the window is gone
    QRect frame(x, y, attributes.width, attributes.height);
    // left, right, top, bottom
    const Property extents =
        readProperty(display, window, m_connection->atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (extents.format == 32 && extents.count == 4) {
        const auto* sides = reinterpret_cast<const unsigned long*>(extents.bytes.constData());
        frame.adjust(-int(sides[0]), -int(sides[2]), int(sides[1]), int(sides[3]));
    }
    if (trap.sync() != 0 || frame.isEmpty())
        return std::nullopt;
    m_connection->scheduleDispatch();
    return frame;
}

void X11Workspace::openUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Absolute web addresses only: "https:path" has the scheme but names no server.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(url);
}

} // namespace platform
