// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "settings/StorageManager.h"
#include "update/UpdateService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QQuickWindow>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    // A small window on machines without a GPU: the software renderer keeps it far lighter
    // than OpenGL through a software rasteriser.
    // Qt's own variables still choose another renderer for those who want one.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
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

    platform::LinuxPlatform linuxPlatform;
    platform::install(linuxPlatform.platform());

    AppDelegate delegate(StorageManager::shared(), UpdateService::shared());
    platform::current().mainQueue->async([&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
