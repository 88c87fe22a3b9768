// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Ctrl+Alt+H to selection read, and to popup on screen, with the real backends.
// Run inside the private desktop session, with a GTK program holding a selected word:
//   scripts/session.sh run -- bench/latency.sh build-bench
// It presses the shortcut through XTest N times and prints the medians (milliseconds), and
// the first press after launch on its own: the one that loads the views, and the presses after
// the views were released (as 30 s after the last window closed), which build them again.
// Like the program, it does not link the views; they come in with the first popup.

#include "BenchSupport.h"

#include "accessibility/AccessibilityHelper.h"
#include "platform/Accessibility.h"
#include "platform/KeyboardTap.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "popup/PopupViewModel.h"
#include "popup/PopupWindowController.h"
#include "session/LinuxPlatform.h"
#include "windows/QuickWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <vector>

#include <X11/Xlib.h>

namespace {

// Called on each frame the popup's window draws (its afterRendering signal, reached by name
// since Qt Quick is not linked here).
class FrameWatch : public QObject {
    Q_OBJECT
public:
    explicit FrameWatch(std::function<void()> onFrame) : m_onFrame(std::move(onFrame)) {}
public Q_SLOTS:
    void frame() { m_onFrame(); }

private:
    std::function<void()> m_onFrame;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::atoi(argv[1]) : 20;
    const int releasedPresses = argc > 2 ? std::atoi(argv[2]) : 5;

    platform::LinuxPlatform linuxPlatform;
    platform::install(linuxPlatform.platform());
    // The popup's rewrite is not part of what is measured here.
    bench::App quorvel;
    AppDelegate& delegate = quorvel.delegate;

    if (!platform::current().accessibility->isProcessTrusted(true)) {
        std::fprintf(stderr, "accessibility bus not available\n");
        return 1;
    }

    // Selection read: the tap's handler runs the read road directly.
    QElapsedTimer clock;
    std::vector<double> readMs, popupMs, tapMs, shownMs;
    qint64 pressedAt = 0;
    bool readDone = false;
    QString lastRead;
    bool measuringPopup = false;
    bool tap = platform::current().keyboardTap->start([&](const platform::KeyEvent& event) {
        if (measuringPopup) {
            tapMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
            return delegate.handleEvent(event); // the product's own road to the popup
        }
        lastRead = AccessibilityHelper::selectedText().value_or(QString());
        readMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
        readDone = true;
        return true;
    });
    if (!tap) {
        std::fprintf(stderr, "could not grab Ctrl+Alt+H\n");
        return 1;
    }
    Display* dpy = XOpenDisplay(nullptr);
    clock.start();
    for (int i = 0; i < presses; ++i) {
        readDone = false;
        pressedAt = clock.nsecsElapsed();
        bench::pressShortcut(dpy);
        if (!bench::waitFor([&] { return readDone; }, 3000)) {
            std::fprintf(stderr, "no shortcut event\n");
            return 1;
        }
    }
    std::printf("selection read: \"%s\"\n", qPrintable(lastRead));
    std::printf("Ctrl+Alt+H to selection read (AT-SPI road), median of %d: %.2f ms\n", presses,
                bench::median(readMs));

    // Popup on screen: from the key press to the popup's first frame.
    const auto holder = platform::current().workspace->frontmostApplication();
    if (!holder) {
        std::fprintf(stderr, "no program holds the selection\n");
        return 1;
    }
    measuringPopup = true;
    bool framed = false;
    FrameWatch frames([&] {
        if (!framed) {
            popupMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
            framed = true;
        }
    });
    QObject::connect(&delegate, &AppDelegate::popupShown, [&] {
        shownMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
        QObject::connect(delegate.popupWindowController()->window(), SIGNAL(afterRendering()),
                         &frames, SLOT(frame()), Qt::DirectConnection);
    });
    for (int i = 0; i < presses + releasedPresses; ++i) {
        // The popup takes the focus; give it back to the program holding the selection.
        if (PopupWindowController* popup = delegate.popupWindowController())
            popup->close();
        if (i >= presses && !ReleasableView::releaseHiddenViews()) {
            std::fprintf(stderr, "the views were not released\n");
            return 1;
        }
        bench::giveFocusBack(*holder);
        framed = false;
        pressedAt = clock.nsecsElapsed();
        bench::pressShortcut(dpy);
        if (!bench::waitFor([&] { return framed; }, 3000)) {
            std::fprintf(stderr, "popup never drawn\n");
            return 1;
        }
    }
    std::printf("Ctrl+Alt+H to popup drawn, first press after launch: %.2f ms\n", popupMs.front());
    const std::vector<double> afterRelease(popupMs.begin() + presses, popupMs.end());
    popupMs.resize(std::size_t(presses));
    tapMs.resize(std::size_t(presses));
    shownMs.resize(std::size_t(presses));
    const std::vector<double> later(popupMs.begin() + 1, popupMs.end());
    std::printf("Ctrl+Alt+H to popup drawn (AT-SPI road), later presses, median of %d: %.2f ms "
                "(selection last read: \"%s\")\n",
                int(later.size()), bench::median(later),
                qPrintable(delegate.popupWindowController()->model()->originalText()));
    std::printf("  of which: key event reaches Quorvel %.2f ms, popup built and shown %.2f ms, "
                "first frame drawn %.2f ms\n",
                bench::median(tapMs), bench::median(shownMs), bench::median(popupMs));
    if (!afterRelease.empty())
        std::printf("Ctrl+Alt+H to popup drawn, after the views were released, median of %d: "
                    "%.2f ms\n",
                    int(afterRelease.size()), bench::median(afterRelease));
    XCloseDisplay(dpy);
    return 0;
}

#include "bench_latency_shortcut.moc"
