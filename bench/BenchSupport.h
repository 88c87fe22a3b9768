// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks that run Quorvel's own objects share: the app over the installed
// platform, the event loop run until something has happened, the shortcut pressed as a
// keyboard would, and the median of what was timed.

#include "app/AppDelegate.h"
#include "platform/Workspace.h"
#include "store/StorageManager.h"
#include "update/UpdateService.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

struct _XDisplay;

namespace bench {

double median(std::vector<double> v);

// Runs the event loop until done() or for ms at most; done() at the end.
bool waitFor(const std::function<bool()>& done, int ms);
// Runs the event loop for ms.
void settle(int ms);

// Ctrl+Alt+H pressed and released on this X display through XTest.
void pressShortcut(_XDisplay* display);

// The program that held the selection made frontmost again (a popup takes the focus), within
// two seconds.
void giveFocusBack(const platform::RunningApplication& holder);

// Quorvel's app over the installed platform, with its settings in a directory of its own.
// Its popups rewrite nothing: only their windows count.
struct App {
    explicit App(const QString& apiBase = QString());

    QTemporaryDir dir;
    StorageManager store;
    UpdateService updates;
    AppDelegate delegate;
};

} // namespace bench
