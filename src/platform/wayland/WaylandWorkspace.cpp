// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandWorkspace.h"

#include "platform/wayland/AccessibleFrames.h"
#include "platform/wayland/KWinScripting.h"
#include "platform/wayland/SwayIpc.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace platform::wayland {

namespace {

// How long the compositor gets to give the focus back after the popup hid.
constexpr int kRefocusWaitMs = 400;

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

struct WaylandWorkspace::State {
    Control control = Control::None;
    AccessibleFrames frames;
    KWinScripting kwin;

    // What the compositor itself names as focused, where it tells.
    std::optional<RunningApplication> fromCompositor()
    {
        switch (control) {
        case Control::Sway:
            return sway::focusedWindow();
        case Control::KWin:
            return kwin.activeWindow();
        case Control::None:
            break;
        }
        return std::nullopt;
    }
};

WaylandWorkspace::WaylandWorkspace() : d(std::make_unique<State>())
{
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        d->control = Control::Sway;
    else if (QDBusConnection::sessionBus().isConnected() &&
             QDBusConnection::sessionBus().interface()->isServiceRegistered(
                 QStringLiteral("org.kde.KWin")))
        d->control = Control::KWin;
}

WaylandWorkspace::~WaylandWorkspace() = default;

WaylandWorkspace::Control WaylandWorkspace::control() const
{
    return d->control;
}

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication()
{
    std::optional<RunningApplication> app = d->fromCompositor();
    // The accessibility bus also names programs sway does not know as such, and gives a
    // name where sway only has an app id.
    if (!app || app->pid == 0) {
        app = d->frames.activeApplication();
    } else if (const auto accessible = d->frames.activeApplication();
               accessible && accessible->pid == app->pid) {
        if (!accessible->localizedName.isEmpty())
            app->localizedName = accessible->localizedName;
    }
    if (!app)
        return std::nullopt;
    if (app->localizedName.isEmpty() && app->pid)
        app->localizedName = processName(app->pid);
    app->isTerminal = app->pid && holdsPseudoTerminalMaster(app->pid);
    return app;
}

void WaylandWorkspace::activate(const RunningApplication& app)
{
    if (d->control == Control::Sway) {
        sway::focus(app);
        return;
    }
    if (!app.pid)
        return;
    // Compositors give the focus back to the window under the popup when it hides.
    const QDeadlineTimer deadline(kRefocusWaitMs);
    while (!d->frames.isActive(app.pid) && !deadline.hasExpired())
        QThread::msleep(20);
    if (d->frames.isActive(app.pid))
        return;
    if (d->control == Control::KWin)
        d->kwin.activate(app.pid);
}

void WaylandWorkspace::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool WaylandWorkspace::holdsPseudoTerminalMaster(qint64 pid)
{
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QFileInfoList entries =
        fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fd : entries) {
        const QString target = fd.symLinkTarget();
        if (target == QLatin1String("/dev/ptmx") || target == QLatin1String("/dev/pts/ptmx"))
            return true;
    }
    return false;
}

} // namespace platform::wayland
