// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSupport.h"

#include "platform/Platform.h"
#include "popup/PopupViewModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace bench {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

void pressShortcut(_XDisplay* display)
{
    const KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode h = XKeysymToKeycode(display, XK_h);
    XTestFakeKeyEvent(display, ctrl, True, 0);
    XTestFakeKeyEvent(display, alt, True, 0);
    XTestFakeKeyEvent(display, h, True, 0);
    XTestFakeKeyEvent(display, h, False, 0);
    XTestFakeKeyEvent(display, alt, False, 0);
    XTestFakeKeyEvent(display, ctrl, False, 0);
    XFlush(display);
}

void giveFocusBack(const platform::RunningApplication& holder)
{
    platform::Workspace& workspace = *platform::current().workspace;
    workspace.activate(holder);
    waitFor(
        [&] {
            const auto now = workspace.frontmostApplication();
            return now && now->pid == holder.pid;
        },
        2000);
}

App::App(const QString& apiBase)
    : store(
          std::make_unique<QSettings>(dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat),
          nullptr, apiBase),
      updates({store, *platform::current().http, *platform::current().mainQueue,
               *platform::current().workspace, *platform::current().alert}),
      delegate(store, updates, platform::current(),
               [](const QString&, const QString&, PopupViewModel::Callbacks) {})
{}

} // namespace bench
