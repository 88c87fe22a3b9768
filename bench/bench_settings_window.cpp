// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The settings window from the tray menu's "Settings…" to its first frame, the first time and
// again after closing, with the process's resident memory before, with it open and after it
// closed. Real backends; run inside the private desktop session:
//   scripts/session.sh run -- build-bench/bench/bench_settings_window [reopenings] [--after-popup]
// --after-popup opens and closes a popup first, so the QML engine already exists.

#include "BenchSupport.h"

#include "platform/Platform.h"
#include "popup/PopupViewModel.h"
#include "popup/PopupWindowController.h"
#include "session/LinuxPlatform.h"
#include "windows/QuickWindowController.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QQuickView>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int reopenings = 20;
    bool afterPopup = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--after-popup") == 0)
            afterPopup = true;
        else
            reopenings = std::max(1, std::atoi(argv[i]));
    }

    platform::LinuxPlatform linuxPlatform;
    platform::install(linuxPlatform.platform());
    // Popups opened here rewrite nothing: only their window counts.
    bench::App quorvel(QStringLiteral("http://127.0.0.1:9/v1"));
    quorvel.store.setExamples({QStringLiteral("A first writing sample, a few words long."),
                               QStringLiteral("And a second one, to fill the page a little.")});
    quorvel.store.setUpdateCheckEnabled(false);
    AppDelegate& delegate = quorvel.delegate;
    delegate.setupMenuBar();
    if (afterPopup) {
        delegate.showPopup(QStringLiteral("Some text"));
        bench::waitFor([&] { return delegate.popupWindowController()->window()->isExposed(); },
                       5000);
        delegate.popupWindowController()->close();
    }
    QAction* settingsEntry = delegate.statusMenu()->actions().at(3);
    bench::settle(1000);
    const double idle = residentMegabytes();

    QElapsedTimer clock;
    clock.start();
    bool framed = false;
    qint64 frameAt = 0;
    QQuickView* window = nullptr;
    auto openAndTime = [&]() -> double {
        framed = false;
        const qint64 start = clock.nsecsElapsed();
        settingsEntry->trigger();
        if (!window) {
            window = qobject_cast<QQuickView*>(delegate.settingsWindow()->window());
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [&] {
                    if (!framed) {
                        frameAt = clock.nsecsElapsed();
                        framed = true;
                    }
                },
                Qt::DirectConnection);
        }
        if (!bench::waitFor([&] { return framed; }, 10000))
            return -1;
        return (frameAt - start) / 1e6;
    };
    auto closeAndWait = [&] {
        window->close();
        bench::waitFor([&] { return !window->isVisible(); }, 5000);
        bench::settle(150); // the return to the tray 0.1 s after closing
    };

    const double first = openAndTime();
    if (first < 0) {
        std::fprintf(stderr, "the settings window was never drawn\n");
        return 1;
    }
    bench::settle(1000);
    const double open = residentMegabytes();
    closeAndWait();
    bench::settle(1000);
    const double closed = residentMegabytes();

    std::vector<double> again;
    for (int i = 0; i < reopenings; ++i) {
        const double ms = openAndTime();
        if (ms < 0) {
            std::fprintf(stderr, "the settings window was not drawn again\n");
            return 1;
        }
        again.push_back(ms);
        closeAndWait();
    }
    bench::settle(500);
    const double afterAll = residentMegabytes();

    std::printf("settings window%s, \"Settings…\" to first frame: first %.1f ms, again (median of "
                "%d) %.1f ms\n",
                afterPopup ? " (after a popup)" : "", first, reopenings, bench::median(again));
    std::printf("resident memory: before %.1f MB, open %.1f MB, closed %.1f MB, after %d more "
                "openings %.1f MB\n",
                idle, open, closed, reopenings, afterAll);
    return 0;
}
