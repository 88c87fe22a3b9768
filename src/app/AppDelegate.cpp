// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include "accessibility/AccessibilityHelper.h"
#include "app/ServicesAdaptor.h"
#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "popup/PopupWindowController.h"
#include "settings/StorageManager.h"
#include "update/UpdateService.h"
#include "util/Log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

AppDelegate* g_delegate = nullptr;

constexpr uint64_t shortcutMask = platform::keys::FlagShift | platform::keys::FlagControl |
                                  platform::keys::FlagOption | platform::keys::FlagCommand;
constexpr uint64_t shortcutFlags = platform::keys::FlagControl | platform::keys::FlagOption;

QString nameOf(const std::optional<platform::RunningApplication>& app)
{
    return app && !app->localizedName.isEmpty() ? app->localizedName : QStringLiteral("Unknown");
}

} // namespace

AppDelegate::AppDelegate(StorageManager& storage, UpdateService& updateService,
                         const platform::Platform& platform,
                         PopupViewModel::RewriteClient popupRewrite, QObject* parent)
    : QObject(parent), m_platform(platform), m_popupRewrite(std::move(popupRewrite)),
      m_storage(storage), m_updateService(updateService)
{
    g_delegate = this;
}

AppDelegate::~AppDelegate()
{
    if (g_delegate == this)
        g_delegate = nullptr;
}

AppDelegate* AppDelegate::shared()
{
    return g_delegate;
}

void AppDelegate::applicationDidFinishLaunching()
{
    util::logLine(QStringLiteral(">>> LAUNCHED"));
    setActivationPolicy(ActivationPolicy::Regular);
    setupMenuBar();
    registerServicesProvider();

    if (m_platform.accessibility->isProcessTrusted(/*prompt=*/true))
        startEventTap();
    else
        pollAccessibilityPermission();

    util::logLine(
        QStringLiteral("StorageManager.shared.examples.isEmpty ") +
        (m_storage.examples().isEmpty() ? QStringLiteral("true") : QStringLiteral("false")));

    // A locked keyring may be waiting for the user to unlock it: the token is not known
    // to be missing until it has answered.
    m_storage.whenApiKeyLoaded(this, [this] {
        if (!m_storage.apiKey().isEmpty())
            setActivationPolicy(ActivationPolicy::Accessory);
        else
            showOnboarding();
    });

    connect(&m_updateService, &UpdateService::updateStatusChanged, this,
            &AppDelegate::updateMenuForUpdateStatus);

    m_platform.mainQueue->after(2.0, [this] {
        if (m_updateService.shouldCheckForUpdates())
            m_updateService.checkForUpdates(/*silent=*/true);
    });
}

void AppDelegate::setupMenuBar()
{
    // A fresh item each time: the update entry's label is decided only while building.
    auto item = std::make_unique<QSystemTrayIcon>();
    const QString tray = QStringLiteral(":/qt/qml/Quorvel/icons/trayIcon.svg");
    item->setIcon(
        QIcon(QFile::exists(tray) ? tray : QStringLiteral(":/qt/qml/Quorvel/icons/sparkles.svg")));
    item->setToolTip(QStringLiteral("Quorvel"));

    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Rewrite as me  ⌃⌥H"), this, &AppDelegate::triggerHumanize);
    menu->addSeparator();
    QAction* update =
        menu->addAction(QStringLiteral("Check for Updates…"), this, &AppDelegate::checkForUpdates);
    if (m_updateService.updateAvailable()) {
        update->setText(QStringLiteral("Update Available!"));
        QFont bold = update->font();
        bold.setBold(true);
        update->setFont(bold);
    }
    QAction* settings =
        menu->addAction(QStringLiteral("Settings…"), this, &AppDelegate::showSettings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Quorvel"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    item->setContextMenu(menu.get());
    // Left click opens the same menu, as a status-bar item does.
    connect(item.get(), &QSystemTrayIcon::activated, menu.get(),
            [m = menu.get()](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m->popup(QCursor::pos());
            });
    item->show();

    m_statusItem = std::move(item);
    m_menu = std::move(menu);
}

void AppDelegate::updateMenuForUpdateStatus()
{
    setupMenuBar();
}

void AppDelegate::triggerHumanize()
{
    const auto text = AccessibilityHelper::selectedText();
    showPopup(text && !text->isEmpty() ? *text : QString());
}

void AppDelegate::checkForUpdates()
{
    if (m_updateService.updateAvailable())
        m_updateService.openDownloadURL();
    else
        m_updateService.checkForUpdates(/*silent=*/false);
}

bool AppDelegate::registerServicesProvider()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    new ServicesAdaptor(this, *this);
    return bus.registerObject(QLatin1String(servicePath), this);
}

void AppDelegate::humanizeSelectedText(const std::optional<QString>& text, const QString&)
{
    util::logLine(QStringLiteral("🔧 [Service] humanizeSelectedText called"));
    if (!text || text->isEmpty()) {
        util::logLine(QStringLiteral("❌ [Service] No text in pasteboard"));
        return;
    }
    util::logLine(QStringLiteral("🔧 [Service] Got text from service: ") + util::excerpt(*text, 50));
    const QString copy = *text;
    m_platform.mainQueue->async([this, copy] { showPopup(copy); });
}

void AppDelegate::startEventTap()
{
    m_eventTap = m_platform.keyboardTap->start(
        [this](const platform::KeyEvent& event) { return handleEvent(event); });
}

bool AppDelegate::handleEvent(const platform::KeyEvent& event)
{
    if (event.keyCode == platform::keys::KeyH && (event.flags & shortcutMask) == shortcutFlags) {
        m_platform.mainQueue->async([this] { triggerHumanize(); });
        return true;
    }
    return false;
}

void AppDelegate::pollAccessibilityPermission()
{
    m_platform.mainQueue->after(2.0, [this] {
        if (m_platform.accessibility->isProcessTrusted(/*prompt=*/false))
            startEventTap();
        else
            pollAccessibilityPermission();
    });
}

void AppDelegate::showPopup(const QString& text)
{
    m_previousApplication = m_platform.workspace->frontmostApplication();
    util::logLine(QStringLiteral("🎯 [AppDelegate] Stored previous app: ") +
                  nameOf(m_previousApplication));
    if (m_popupWindowController)
        m_popupWindowController->close();
    PopupViewModel::Wiring wiring;
    wiring.rewrite = m_popupRewrite;
    wiring.platform = m_platform;
    m_popupWindowController = std::make_unique<PopupWindowController>(text, std::move(wiring));
    // showWindow() also activates the popup, which takes the keyboard focus.
    m_popupWindowController->showWindow();
    Q_EMIT popupShown(text);
}

void AppDelegate::returnToPreviousApp()
{
    if (!m_previousApplication) {
        util::logLine(QStringLiteral("❌ [AppDelegate] No previous app stored"));
        return;
    }
    util::logLine(QStringLiteral("🎯 [AppDelegate] Returning to: ") + nameOf(m_previousApplication));
    m_platform.workspace->activate(*m_previousApplication);
}

void AppDelegate::showOnboarding()
{
    setActivationPolicy(ActivationPolicy::Regular);
}

void AppDelegate::showSettings()
{
    setActivationPolicy(ActivationPolicy::Regular);
}

void AppDelegate::reopen()
{
    showSettings();
}
