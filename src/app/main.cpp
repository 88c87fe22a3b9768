// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/SessionPlatform.h"
#include "settings/StorageManager.h"
#include "update/UpdateService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QQuickWindow>
#include <cstdio>
#include <optional>

namespace {

// One Quorvel per session: the D-Bus name is the lock. False only when another
// instance holds it; without a session bus Quorvel runs without its D-Bus entry.
bool claimServiceName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    const auto reply = bus.interface()->registerService(
        QLatin1String(AppDelegate::serviceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return !reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

// `quorvel --rewrite` with Quorvel running: that Quorvel rewrites the selection, as the
// shortcut would (desktops where the user binds Ctrl+Alt+H to this command). Nothing when no
// Quorvel runs: this process starts and does it.
std::optional<int> forwardRewrite(int argc, char** argv)
{
    QCoreApplication core(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.interface()->isServiceRegistered(QLatin1String(AppDelegate::serviceName)))
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(AppDelegate::serviceName), QLatin1String(AppDelegate::servicePath),
        QLatin1String(AppDelegate::serviceName), QStringLiteral("rewriteSelection"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "quorvel: the running Quorvel did not answer: %s\n",
                     qPrintable(reply.errorMessage()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool rewriteRequested = argc == 2 && qstrcmp(argv[1], "--rewrite") == 0;
    if (rewriteRequested) {
        if (const auto status = forwardRewrite(argc, argv))
            return *status;
    }

    // A small window on machines without a GPU: the software renderer keeps it far lighter
    // than OpenGL through a software rasteriser.
    // Qt's own variables still choose another renderer for those who want one.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Native Wayland windows wherever a compositor runs (Qt 6.4 picks X11 under GNOME).
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    // No display name: Qt would append it to every window title ("Quorvel — Settings —
    // Quorvel"); each window names Quorvel in its own title.
    QApplication::setDesktopFileName(QStringLiteral("app.quorvel.Quorvel"));
    // Closing windows never ends Quorvel; only "Quit Quorvel" does.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!claimServiceName()) {
        // Starting Quorvel again opens the running one's settings: the way in where no tray
        // shows its icon.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                QLatin1String(AppDelegate::serviceName), QLatin1String(AppDelegate::servicePath),
                QLatin1String(AppDelegate::serviceName), QStringLiteral("showSettings")),
            QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            std::fprintf(stdout, "Quorvel is already running in this session: its settings "
                                 "window is open.\n");
            return 0;
        }
        std::fprintf(stderr, "Quorvel is already running in this session.\n");
        return 1;
    }

    platform::SessionPlatform sessionPlatform;
    platform::install(sessionPlatform.platform());

    AppDelegate delegate(StorageManager::shared(), UpdateService::shared());
    platform::current().mainQueue->async([&delegate, rewriteRequested] {
        delegate.applicationDidFinishLaunching();
        if (rewriteRequested)
            delegate.triggerHumanize();
    });
    return app.exec();
}
