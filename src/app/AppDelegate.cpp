// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include "accessibility/AccessibilityHelper.h"
#include "app/GlobalShortcut.h"
#include "app/ServicesAdaptor.h"
#include "app/SymbolIcon.h"
#include "app/TrayPresence.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "platform/MainQueue.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Shortcut.h"
#include "platform/TaskbarEntries.h"
#include "popup/PopupWindowController.h"
#include "settings/SettingsViewModel.h"
#include "store/StorageManager.h"
#include "update/UpdateService.h"
#include "util/Log.h"
#include "windows/QuickWindowController.h"
#include "windows/WindowPlacement.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

namespace {

AppDelegate* g_delegate = nullptr;

QString nameOf(const std::optional<platform::RunningApplication>& app)
{
    return app && !app->localizedName.isEmpty() ? app->localizedName : QStringLiteral("Unknown");
}

// One of the shipped symbols in a colour, drawn at whatever size and scale the tray or the
// menu asks for.
QIcon tintedIcon(const QString& path, const QColor& color)
{
    return ui::tintedSymbolIcon(path, color);
}

// An XEmbed tray shows the item's picture as it is, over its own background, and a symbolic
// icon's grey is nearly invisible on a light panel. The item's window lets the panel show
// through where the mark is transparent (its corners): pick a dark or a light mark from
// what shows there. A StatusNotifier host gets the icon's name and tints it itself; there the
// item has no geometry and nothing changes.
void tintForPanel(QSystemTrayIcon& item, const QString& mark)
{
    const QRect area = item.geometry();
    QScreen* screen = area.isValid() ? QGuiApplication::screenAt(area.center()) : nullptr;
    if (!screen)
        return;
    // grabWindow() takes the desktop's device pixels divided by the screen's ratio, which is
    // Qt's coordinate only on a screen whose corner is at the origin.
    const QPointF corner =
        QPointF(placement::toDevicePixels(area.topLeft())) / screen->devicePixelRatio();
    const QImage shot =
        screen->grabWindow(0, qRound(corner.x()), qRound(corner.y()), area.width(), area.height())
            .toImage();
    if (shot.width() < 2 || shot.height() < 2)
        return;
    // Two device pixels in from each corner: at a fractional scale the item's rectangle in Qt's
    // coordinates is rounded, and the grab's outermost row or column can lie beyond the panel.
    const int in = shot.width() >= 8 && shot.height() >= 8 ? 2 : 0;
    int lightness = 0;
    for (const QPoint corner :
         {QPoint(in, in), QPoint(shot.width() - 1 - in, in), QPoint(in, shot.height() - 1 - in),
          QPoint(shot.width() - 1 - in, shot.height() - 1 - in)})
        lightness += shot.pixelColor(corner).lightness();
    const bool lightPanel = lightness / 4 >= 128;
    const QIcon tinted = tintedIcon(mark, lightPanel ? QColor(0x2e, 0x34, 0x36)   // near black
                                                     : QColor(0xf2, 0xf2, 0xf2)); // near white
    if (!tinted.isNull())
        item.setIcon(tinted);
}

// Quorvel's own windows (the views), apart from the tray item and its menu.
QList<QWindow*> applicationWindows()
{
    QList<QWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->inherits("QQuickWindow"))
            windows.append(window);
    return windows;
}

} // namespace

AppDelegate::AppDelegate(StorageManager& storage, UpdateService& updateService,
                         const platform::Platform& platform,
                         PopupViewModel::RewriteClient popupRewrite, QObject* parent)
    : QObject(parent), m_platform(platform), m_popupRewrite(std::move(popupRewrite)),
      m_storage(storage), m_updateService(updateService)
{
    g_delegate = this;
    m_shortcut = new GlobalShortcut(m_storage, m_platform, this);
    connect(m_shortcut, &GlobalShortcut::keysChanged, this, [this] {
        if (m_rewriteAction)
            m_rewriteAction->setText(tr("Rewrite as me  %1").arg(m_shortcut->text()));
    });
    connect(m_shortcut, &GlobalShortcut::changed, this, &AppDelegate::notifyShortcutConflict);
    connect(&m_storage, &StorageManager::apiKeySaveChanged, this,
            &AppDelegate::notifyKeySaveFailure);
    if (m_platform.trayHost)
        m_trayPresence = std::make_unique<TrayPresence>(*m_platform.trayHost);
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
    // to be missing until it has answered, which may be long after launch. A window the
    // user opened meanwhile (--settings, a second start, the tray menu) keeps its task bar
    // entry.
    m_storage.whenApiKeyLoaded(this, [this] {
        if (m_storage.apiKey().isEmpty())
            showOnboarding();
        else if (!hasOpenWindow())
            setActivationPolicy(ActivationPolicy::Accessory);
    });

    connect(&m_updateService, &UpdateService::updateStatusChanged, this,
            &AppDelegate::updateMenuForUpdateStatus);
    connect(&m_updateService, &UpdateService::updateStatusChanged, this,
            &AppDelegate::notifyUpdate);

    // Without a tray nothing on screen shows that Quorvel runs. Decided once the start has
    // settled: a panel started with the session has docked its tray by then, and a window
    // the start asked for (--settings, --rewrite) is open.
    m_platform.mainQueue->after(2.0, [this] {
        m_storage.whenApiKeyLoaded(this, [this] {
            // Without a token the first run is on screen; its end says it instead.
            if (!m_storage.apiKey().isEmpty())
                notifyRunningWithoutTray();
        });
    });
    m_platform.mainQueue->after(2.0, [this] {
        if (m_updateService.shouldCheckForUpdates())
            m_updateService.checkForUpdates(/*silent=*/true);
    });

    if (m_trayPresence)
        m_trayPresence->start();
}

void AppDelegate::setupMenuBar()
{
    // A fresh item each time: the update entry's label is decided only while building.
    auto item = std::make_unique<QSystemTrayIcon>();
    // The installed symbolic icon by name, so that panels tint it; the built-in mark where the
    // icon theme has none (a build run from its tree).
    const QString tray = QStringLiteral(":/qt/qml/Quorvel/icons/trayIcon.svg");
    item->setIcon(QIcon::fromTheme(
        QStringLiteral("quorvel-symbolic"),
        QIcon(QFile::exists(tray) ? tray : QStringLiteral(":/qt/qml/Quorvel/icons/sparkles.svg"))));
    item->setToolTip(QStringLiteral("Quorvel"));

    auto menu = std::make_unique<QMenu>();
    m_rewriteAction = menu->addAction(tr("Rewrite as me  %1").arg(m_shortcut->text()), this,
                                      &AppDelegate::triggerHumanize);
    QAction* separator = menu->addSeparator();
    // In the menu only while there is something to undo (updateUndoEntry()).
    auto* undo = new QAction(menu.get());
    connect(undo, &QAction::triggered, this, [this] { undoReplace(); });
    QAction* update =
        menu->addAction(tr("Check for Updates…"), this, &AppDelegate::checkForUpdates);
    if (m_updateService.updateAvailable()) {
        update->setText(tr("Update Available!"));
        QFont bold = update->font();
        bold.setBold(true);
        update->setFont(bold);
        // The D-Bus menus of KDE's and GNOME's tray hosts carry no font, but they do carry an
        // icon: it makes the entry stand out there too.
        update->setIcon(
            tintedIcon(QStringLiteral(":/qt/qml/Quorvel/icons/exclamationmark.triangle.fill.svg"),
                       QColor(0xFF, 0x95, 0x00)));
        update->setIconVisibleInMenu(true);
    }
    // No key equivalents: a tray menu answers none of them (the desktop's D-Bus menus never
    // pass them on), and one shown there would promise what does not work.
    menu->addAction(tr("Settings…"), this, &AppDelegate::showSettings);
    menu->addSeparator();
    menu->addAction(tr("Quit Quorvel"), this, &AppDelegate::quit);

    item->setContextMenu(menu.get());
    // Left click opens the same menu, as a status-bar item does.
    connect(item.get(), &QSystemTrayIcon::activated, menu.get(),
            [m = menu.get()](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m->popup(QCursor::pos());
            });
    item->show();
    // Once the tray has docked the item and drawn its panel behind it.
    QTimer::singleShot(500, item.get(), [i = item.get(), tray] {
        tintForPanel(
            *i, QFile::exists(tray) ? tray : QStringLiteral(":/qt/qml/Quorvel/icons/sparkles.svg"));
    });

    m_statusItem = std::move(item);
    m_menu = std::move(menu);
    m_undoAction = undo;
    m_afterRewriteAction = separator;
    updateUndoEntry();
}

void AppDelegate::updateMenuForUpdateStatus()
{
    setupMenuBar();
}

void AppDelegate::triggerHumanize()
{
    // Quorvel's own window at the front: nothing of another program's is selected there, and
    // a synthetic copy would go to Quorvel itself. Its popup stays as it is, streaming.
    const auto front = m_platform.workspace->frontmostApplication();
    if (front && front->pid == QCoreApplication::applicationPid()) {
        if (isPopupOpen()) {
            util::logLine(
                QStringLiteral("🎯 [AppDelegate] Quorvel is frontmost, keeping the popup"));
            return;
        }
        showPopup(QString());
        return;
    }
    const auto text = AccessibilityHelper::selectedText();
    const bool nothing = !text || text->isEmpty();
    // Where the copy road is off, the user learns why nothing was read, once per run.
    const QString reason = m_platform.keySynth->unavailableReason();
    if (nothing && !reason.isEmpty() && !m_roadsOffNoticeShown) {
        m_roadsOffNoticeShown = true;
        m_pendingNotice = reason;
    }
    showPopup(nothing ? QString() : *text);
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
    if (m_servicesRegistered)
        return *m_servicesRegistered;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    new ServicesAdaptor(this, *this);
    m_servicesRegistered = bus.registerObject(QLatin1String(servicePath), this);
    return *m_servicesRegistered;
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
    if (!platform::shortcut::matches(event, m_shortcut->keys()))
        return false;
    // While Settings records a new shortcut, the keys are the user's answer, not a request.
    if (!m_shortcut->isRecording())
        m_platform.mainQueue->async([this] { triggerHumanize(); });
    return true;
}

void AppDelegate::notifyUser(const QString& summary, const QString& body,
                             const QString& withoutActions, const QList<NotificationAction>& more,
                             bool offersSettings)
{
    if (!m_platform.notifications)
        return;
    platform::Notification note;
    note.summary = summary;
    note.body = body;
    note.withoutActions = withoutActions;
    // "default" is what a click on the notification itself does.
    if (offersSettings)
        note.actions.append({QStringLiteral("default"), tr("Open Settings")});
    for (const NotificationAction& action : more)
        note.actions.append({action.key, action.label});
    if (offersSettings)
        note.actions.append({QStringLiteral("settings"), tr("Open Settings")});
    m_platform.notifications->notify(note, [self = QPointer(this), more,
                                            offersSettings](const QString& key) {
        if (!self)
            return;
        for (const NotificationAction& action : more) {
            if (action.key == key) {
                action.run();
                return;
            }
        }
        if (offersSettings && (key == QLatin1String("settings") || key == QLatin1String("default")))
            self->showSettings();
    });
}

QString AppDelegate::howToOpenSettings() const
{
    return isTrayAvailable() ? tr("“Settings…” in the tray menu opens Quorvel's settings.")
                             : tr("Start Quorvel again to open its settings.");
}

void AppDelegate::notifyShortcutConflict()
{
    if (!m_shortcut->hasConflict()) {
        m_notifiedConflict.clear();
        return;
    }
    const QString conflict = m_shortcut->message();
    if (conflict == m_notifiedConflict || hasOpenWindow() || !m_platform.notifications)
        return;
    m_notifiedConflict = conflict;
    util::logLine(QStringLiteral("⚠️ [Shortcut] ") + conflict);
    notifyUser(conflict, m_shortcut->notificationBody(), howToOpenSettings());
}

void AppDelegate::notifyRunningWithoutTray()
{
    if (m_runningNoticeShown || isTrayAvailable() || hasOpenWindow() || isPopupOpen())
        return;
    m_runningNoticeShown = true;
    // Keys that do not reach Quorvel are not offered: their own notification says why.
    const QString body =
        m_shortcut->hasConflict()
            ? tr("Start Quorvel again to open its settings.")
            : tr("Select text and press %1. Start Quorvel again to open its settings.")
                  .arg(m_shortcut->text());
    notifyUser(tr("Quorvel is running"), body, QString());
}

void AppDelegate::notifyUpdate()
{
    const std::optional<VersionData>& release = m_updateService.updateInfo();
    if (!m_updateService.updateAvailable() || !release || isTrayAvailable() || hasOpenWindow() ||
        release->currentVersion == m_notifiedUpdate)
        return;
    m_notifiedUpdate = release->currentVersion;
    QString body = tr("Version %1 is now available.").arg(release->currentVersion);
    if (!release->releaseNotes.isEmpty())
        body += QLatin1Char('\n') + release->releaseNotes;
    notifyUser(tr("Update Available"), body, howToOpenSettings(),
               {{QStringLiteral("download"), tr("Download"),
                 [this] { m_updateService.openDownloadURL(); }}});
}

void AppDelegate::notifyKeySaveFailure()
{
    if (m_storage.apiKeySave() != StorageManager::ApiKeySave::Failed || hasOpenWindow())
        return;
    const QString body = m_storage.apiKey().isEmpty()
                             ? tr("The keyring still holds the earlier token. “Try again” in "
                                  "Quorvel's settings removes it.")
                             : tr("Quorvel uses the token until it quits. “Try again” in its "
                                  "settings stores it in the keyring.");
    notifyUser(m_storage.apiKeySaveError(), body, howToOpenSettings());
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
    const auto front = m_platform.workspace->frontmostApplication();
    // Quorvel's own popup at the front (a D-Bus call while it has the focus): the program
    // to go back to is still the one the open popup came from, not Quorvel.
    const bool ownPopupInFront =
        front && front->pid == QCoreApplication::applicationPid() && isPopupOpen();
    if (!ownPopupInFront)
        m_previousApplication = front;
    util::logLine(QStringLiteral("🎯 [AppDelegate] Stored previous app: ") +
                  nameOf(m_previousApplication));
    if (m_popupWindowController)
        m_popupWindowController->close();
    PopupViewModel::Wiring wiring;
    wiring.rewrite = m_popupRewrite;
    // A Replace returns 0.1 s after it was pressed: by then Quorvel may be quitting.
    wiring.returnToPreviousApp = [self = QPointer<AppDelegate>(this)] {
        if (self)
            self->returnToPreviousApp();
    };
    wiring.replaced =
        [self = QPointer<AppDelegate>(this)](const AccessibilityHelper::Replacement& replacement) {
            if (self)
                self->replaceWentIn(replacement);
        };
    wiring.platform = m_platform;
    wiring.notice = std::exchange(m_pendingNotice, QString());
    wiring.tones = m_storage.tones();
    m_popupWindowController = std::make_unique<PopupWindowController>(text, std::move(wiring));
    ++m_popupsShown;
    // On the screen of the program the text came from. showWindow() also activates the popup,
    // which takes the keyboard focus.
    m_popupWindowController->showWindow(
        m_previousApplication ? m_platform.workspace->windowFrame(*m_previousApplication)
                              : std::nullopt);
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

QString AppDelegate::undoTitleFor(const AccessibilityHelper::Replacement& replacement)
{
    return replacement.programName.isEmpty()
               ? tr("Undo Replace")
               : tr("Undo Replace in %1").arg(replacement.programName);
}

QString AppDelegate::undoTitle() const
{
    return m_undo ? undoTitleFor(m_undo->replacement) : QString();
}

QString AppDelegate::nothingToUndo()
{
    return tr("Nothing was undone: a Replace can be undone for a minute, and only the last one.");
}

void AppDelegate::replaceWentIn(const AccessibilityHelper::Replacement& replacement)
{
    const quint64 serial = ++m_replaces;
    m_undo = PendingUndo{serial, replacement};
    util::logLine(QStringLiteral("↩️ [Undo] The replace in ") + replacement.programName +
                  QStringLiteral(" can be undone for a minute"));
    updateUndoEntry();
    m_platform.mainQueue->after(undoWindow, [self = QPointer<AppDelegate>(this), serial] {
        if (!self)
            return;
        self->m_undosExpired = std::max(self->m_undosExpired, serial);
        if (!self->m_undo || self->m_undo->serial != serial)
            return;
        util::logLine(QStringLiteral("↩️ [Undo] The replace in ") +
                      self->m_undo->replacement.programName +
                      QStringLiteral(" can no longer be undone"));
        self->m_undo.reset();
        self->updateUndoEntry();
    });
    // Beside a tray the menu offers it, and a replace says nothing. Without one, nothing on
    // screen would.
    if (isTrayAvailable())
        return;
    notifyUser(
        replacement.programName.isEmpty() ? tr("Replaced")
                                          : tr("Replaced in %1").arg(replacement.programName),
        tr("The original text can be put back for a minute."), tr("“quorvel --undo” puts it back."),
        {{QStringLiteral("undo"), tr("Undo"), [this, serial] { undoReplace(serial); }}},
        /*offersSettings=*/false);
}

bool AppDelegate::undoReplace()
{
    if (!m_undo) {
        util::logLine(QStringLiteral("↩️ [Undo] Nothing to undo"));
        return false;
    }
    startUndo(*m_undo);
    return true;
}

void AppDelegate::undoReplace(quint64 serial)
{
    if (m_undo && m_undo->serial == serial) {
        startUndo(*m_undo);
        return;
    }
    util::logLine(QStringLiteral("↩️ [Undo] That replace can no longer be undone"));
    notifyUser(tr("Undo Replace"), nothingToUndo(), QString(), {}, /*offersSettings=*/false);
}

void AppDelegate::startUndo(PendingUndo undo)
{
    // One undo per replace.
    m_undo.reset();
    updateUndoEntry();
    util::logLine(QStringLiteral("↩️ [Undo] Undoing the replace in ") +
                  undo.replacement.programName);
    // As a Replace does: once the menu (or whatever asked) is out of the way, the window the
    // rewrite went into gets the focus back, and the original goes in when it has it.
    platform::MainQueue* queue = m_platform.mainQueue;
    const QPointer<AppDelegate> self(this);
    queue->after(PopupViewModel::returnDelay, [self, queue, undo] {
        if (!self)
            return;
        self->m_platform.workspace->activate(undo.replacement.app);
        queue->after(PopupViewModel::replaceDelay, [self, undo] {
            if (!self)
                return;
            auto refused = [self, replacement = undo.replacement](const QString& line) {
                if (self)
                    self->undoRefused(replacement, line);
            };
            using AccessibilityHelper::UndoResult;
            const UndoResult result =
                AccessibilityHelper::undoReplacement(undo.replacement, refused);
            util::logLine(QStringLiteral("↩️ [Undo] Undo result: ") +
                          (result == UndoResult::Written   ? QStringLiteral("written")
                           : result == UndoResult::Pasting ? QStringLiteral("pasting")
                                                           : QStringLiteral("nothing written")));
            // Nothing was done, not even the original put on the clipboard: it stays to be
            // undone for the rest of its minute, unless another replace came since.
            if (result == UndoResult::ClipboardInUse && !self->m_undo &&
                self->m_replaces == undo.serial && self->m_undosExpired < undo.serial) {
                self->m_undo = undo;
                self->updateUndoEntry();
            }
        });
    });
}

void AppDelegate::undoRefused(const AccessibilityHelper::Replacement& replacement,
                              const QString& line)
{
    util::logLine(QStringLiteral("↩️ [Undo] Undo wrote nothing: ") + line);
    // No window of Quorvel's is there to say it: the popup the rewrite came from has closed.
    notifyUser(undoTitleFor(replacement), line, QString(), {}, /*offersSettings=*/false);
}

void AppDelegate::updateUndoEntry()
{
    if (!m_menu || !m_undoAction)
        return;
    const bool listed = m_menu->actions().contains(m_undoAction);
    if (m_undo) {
        // A program's name is not a menu mnemonic.
        m_undoAction->setText(undoTitle().replace(QLatin1Char('&'), QStringLiteral("&&")));
        if (!listed)
            m_menu->insertAction(m_afterRewriteAction, m_undoAction);
    } else if (listed) {
        m_menu->removeAction(m_undoAction);
    }
}

void AppDelegate::showOnboarding()
{
    setActivationPolicy(ActivationPolicy::Regular);
    if (!m_onboardingWindow) {
        // The completion belongs to this window: a late second one (Finish setup pressed
        // twice) must not close a window built after it.
        const int build = ++m_onboardingBuilds;
        auto* model = new OnboardingViewModel(
            m_storage, *m_platform.mainQueue, *m_platform.pasteboard, [this, build] {
                m_platform.mainQueue->after(0.3, [this, build] { completeOnboarding(build); });
            });
        // Decorated by the window manager, which shows the title as the task bar entry's name.
        m_onboardingWindow = std::make_unique<QuickWindowController>(QuickWindowController::Options{
            QStringLiteral("Quorvel"),
            QSize(640, 480),
            QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/OnboardingView.qml")),
            {{QStringLiteral("vm"), QVariant::fromValue(model)},
             {QStringLiteral("shortcut"), QVariant::fromValue(m_shortcut)}},
            Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
        });
        model->setParent(m_onboardingWindow.get());
        connect(m_onboardingWindow.get(), &QuickWindowController::windowWillClose, this,
                &AppDelegate::windowWillClose);
        m_onboardingWindow->center();
    }
    m_onboardingWindow->showWindow();
}

void AppDelegate::completeOnboarding(int build)
{
    if (m_onboardingWindow && build == m_onboardingBuilds) {
        // Closing tells windowWillClose while the field still holds the window.
        m_onboardingWindow->close();
        m_onboardingWindow.reset();
    }
    settleAfterClose(m_popupsShown);
    notifyRunningWithoutTray();
}

void AppDelegate::showSettings()
{
    setActivationPolicy(ActivationPolicy::Regular);
    if (!m_settingsWindow) {
        auto* model = new SettingsViewModel(m_storage, m_updateService, *m_platform.pasteboard,
                                            *m_platform.mainQueue);
        m_settingsWindow = std::make_unique<QuickWindowController>(QuickWindowController::Options{
            tr("Quorvel — Settings"),
            QSize(480, 580),
            QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/SettingsView.qml")),
            {{QStringLiteral("vm"), QVariant::fromValue(model)},
             {QStringLiteral("shortcut"), QVariant::fromValue(m_shortcut)}},
            Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
        });
        model->setParent(m_settingsWindow.get());
        model->setCloseHandler([this] {
            if (m_settingsWindow)
                m_settingsWindow->close();
        });
        // Without a tray there is no menu to quit from.
        model->setOffersQuit(!isTrayAvailable());
        model->setQuitHandler([this] { end(); });
        if (m_trayPresence)
            connect(m_trayPresence.get(), &TrayPresence::availabilityChanged, model,
                    [model](bool available) { model->setOffersQuit(!available); });
        connect(m_settingsWindow.get(), &QuickWindowController::windowWillClose, this,
                &AppDelegate::windowWillClose);
        // A token typed just before closing is not left waiting for its pause.
        connect(m_settingsWindow.get(), &QuickWindowController::windowWillClose, model,
                &SettingsViewModel::commitApiKey);
        // Centred once, when built: afterwards the window stays where the user puts it.
        m_settingsWindow->center();
    }
    m_settingsWindow->showWindow();
}

void AppDelegate::quit()
{
    // Settings writes what is typed in its token field and waits for the keyring, whether
    // its window shows or not: quitting at once would cancel the write and lose the token.
    if (m_settingsWindow) {
        if (auto* model = m_settingsWindow->findChild<SettingsViewModel*>()) {
            model->quit();
            return;
        }
    }
    end();
}

void AppDelegate::end()
{
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}

void AppDelegate::windowWillClose(QWindow* window)
{
    if (!window)
        return;
    const bool settings = m_settingsWindow && window == m_settingsWindow->window();
    const bool onboarding = m_onboardingWindow && window == m_onboardingWindow->window();
    if (settings || onboarding)
        m_platform.mainQueue->after(0.1,
                                    [this, popups = m_popupsShown] { settleAfterClose(popups); });
}

void AppDelegate::setActivationPolicy(ActivationPolicy policy)
{
    m_activationPolicy = policy;
    platform::TaskbarEntries* taskbar = m_platform.taskbar;
    if (!taskbar)
        return;
    for (QWindow* window : applicationWindows())
        if (window->type() != Qt::Tool) // the popup is a utility window, never listed
            taskbar->setListed(*window, policy == ActivationPolicy::Regular);
}

void AppDelegate::hideApplication()
{
    for (QWindow* window : applicationWindows())
        if (window->isVisible())
            window->hide();
}

void AppDelegate::reopen()
{
    // A first run left unfinished comes back before anything else.
    if (m_onboardingWindow)
        showOnboarding();
    else
        showSettings();
}

bool AppDelegate::isTrayAvailable() const
{
    return !m_trayPresence || m_trayPresence->isTrayAvailable();
}

bool AppDelegate::isPopupOpen() const
{
    return m_popupWindowController && m_popupWindowController->window() &&
           m_popupWindowController->window()->isVisible();
}

bool AppDelegate::hasOpenWindow() const
{
    for (const QuickWindowController* controller :
         {m_onboardingWindow.get(), m_settingsWindow.get()})
        if (controller && controller->window() && controller->window()->isVisible())
            return true;
    return false;
}

void AppDelegate::settleAfterClose(int popupsAtClose)
{
    // Closing one window must not take the other away: the onboarding window hidden with the
    // settings window would leave a first run no way back but a restart.
    if (hasOpenWindow())
        return;
    setActivationPolicy(ActivationPolicy::Accessory);
    // A popup opened since the window closed (the shortcut pressed at once) is what the user
    // asks for now; one from before goes with the rest.
    QWindow* popup = isPopupOpen() && m_popupsShown > popupsAtClose
                         ? m_popupWindowController->window()
                         : nullptr;
    for (QWindow* window : applicationWindows())
        if (window->isVisible() && window != popup)
            window->hide();
}
