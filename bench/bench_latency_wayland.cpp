// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Ctrl+Alt+H to selection read, and to the popup's first frame, natively on Wayland with the
// backends Quorvel picks there. Run inside scripts/wayland-session.sh with a GTK program
// holding a selection (bench/wayland-latency.sh does all of it):
//   - KWin: the key goes in through the X server KWin reads (XTest, as the X11 benchmark
//     presses it) and comes back through the GlobalShortcuts portal;
//   - sway: a virtual keyboard presses it, sway runs the bound command `quorvel --rewrite`,
//     which asks this process over the session bus (it holds Quorvel's name meanwhile).
// Prints the medians in milliseconds.

#include "BenchSupport.h"

#include "accessibility/AccessibilityHelper.h"
#include "platform/Accessibility.h"
#include "platform/KeyboardTap.h"
#include "platform/Workspace.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySynth.h"
#include "popup/PopupViewModel.h"
#include "popup/PopupWindowController.h"
#include "session/SessionPlatform.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QQuickView>
#include <cstdio>
#include <functional>
#include <vector>

#include <X11/Xlib.h>
#include <linux/input-event-codes.h>

namespace {

// What `quorvel --rewrite` calls, answered here so that the bound command's road is timed
// as the user's Quorvel would take it.
class RewriteEntry : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    RewriteEntry(QObject* parent, std::function<void()> fired)
        : QDBusAbstractAdaptor(parent), m_fired(std::move(fired))
    {}
public Q_SLOTS:
    void ActivateAction(const QString& name, const QVariantList&, const QVariantMap&)
    {
        // Queued, as Quorvel does: the command gets its answer first.
        if (name == QLatin1String("rewrite"))
            QMetaObject::invokeMethod(
                this, [this] { m_fired(); }, Qt::QueuedConnection);
    }

private:
    std::function<void()> m_fired;
};

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::atoi(argv[1]) : 20;
    const bool sway = qEnvironmentVariable("QUORVEL_WAYLAND") == QLatin1String("sway");

    platform::SessionPlatform session;
    platform::install(session.platform());
    bench::App quorvel;
    AppDelegate& delegate = quorvel.delegate;
    if (!platform::current().accessibility->isProcessTrusted(true)) {
        std::fprintf(stderr, "accessibility bus not available\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 pressedAt = 0;
    bool measuringPopup = false;
    bool readDone = false;
    QString lastRead;
    std::vector<double> readMs, arriveMs, popupMs;
    const auto fired = [&] {
        if (measuringPopup) {
            arriveMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
            delegate.handleEvent(
                {Qt::Key_H, platform::keys::FlagControl | platform::keys::FlagOption});
            return;
        }
        lastRead = AccessibilityHelper::selectedText().value_or(QString());
        readMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
        readDone = true;
    };

    std::function<void()> press;
    Display* dpy = nullptr;
    std::shared_ptr<platform::wayland::Connection> keyboardConnection;
    std::unique_ptr<platform::wayland::WaylandKeySynth> keyboard;
    QObject entryHolder;
    if (sway) {
        auto* entry = new RewriteEntry(&entryHolder, fired);
        Q_UNUSED(entry);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerService(QStringLiteral("app.quorvel.Quorvel")) ||
            !bus.registerObject(QStringLiteral("/app/quorvel/Quorvel"), &entryHolder)) {
            std::fprintf(stderr, "cannot hold app.quorvel.Quorvel (is Quorvel running?)\n");
            return 1;
        }
        keyboardConnection = platform::wayland::Connection::open();
        keyboard = std::make_unique<platform::wayland::WaylandKeySynth>(keyboardConnection);
        press = [&] { keyboard->postKey(KEY_H, {KEY_LEFTCTRL, KEY_LEFTALT}); };
    } else {
        const bool tap = platform::current().keyboardTap->start([&](const platform::KeyEvent&) {
            fired();
            return true;
        });
        if (!tap) {
            std::fprintf(stderr, "no global shortcut service\n");
            return 1;
        }
        // The portal answers CreateSession and BindShortcuts after start() returns.
        bench::waitFor([] { return false; }, 1500);
        dpy = XOpenDisplay(qgetenv("QUORVEL_HOST_DISPLAY").constData());
        if (!dpy) {
            std::fprintf(stderr, "cannot open the X server KWin reads\n");
            return 1;
        }
        press = [&] { bench::pressShortcut(dpy); };
    }

    for (int i = 0; i < presses; ++i) {
        readDone = false;
        pressedAt = clock.nsecsElapsed();
        press();
        if (!bench::waitFor([&] { return readDone; }, 5000)) {
            std::fprintf(stderr, "the shortcut never arrived\n");
            return 1;
        }
    }
    std::printf("%s: selection read: \"%s\"\n", sway ? "sway" : "KWin", qPrintable(lastRead));
    std::printf("%s: Ctrl+Alt+H to selection read (AT-SPI road), median of %d: %.2f ms\n",
                sway ? "sway" : "KWin", presses, bench::median(readMs));

    const auto holder = platform::current().workspace->frontmostApplication();
    if (!holder) {
        std::fprintf(stderr, "no program holds the selection\n");
        return 1;
    }
    measuringPopup = true;
    bool framed = false;
    QObject::connect(&delegate, &AppDelegate::popupShown, [&] {
        QQuickView* view = qobject_cast<QQuickView*>(delegate.popupWindowController()->window());
        QObject::connect(
            view, &QQuickWindow::afterRendering, view,
            [&] {
                if (!framed) {
                    popupMs.push_back((clock.nsecsElapsed() - pressedAt) / 1e6);
                    framed = true;
                }
            },
            Qt::DirectConnection);
    });
    for (int i = 0; i < presses; ++i) {
        if (PopupWindowController* popup = delegate.popupWindowController())
            popup->close();
        bench::giveFocusBack(*holder);
        framed = false;
        pressedAt = clock.nsecsElapsed();
        press();
        if (!bench::waitFor([&] { return framed; }, 5000)) {
            std::fprintf(stderr, "popup never drawn\n");
            return 1;
        }
    }
    std::printf("%s: Ctrl+Alt+H to popup drawn, median of %d: %.2f ms (shortcut reaches "
                "Quorvel %.2f ms)\n",
                sway ? "sway" : "KWin", presses, bench::median(popupMs), bench::median(arriveMs));
    if (dpy)
        XCloseDisplay(dpy);
    return 0;
}

#include "bench_latency_wayland.moc"
