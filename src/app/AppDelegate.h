// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardTap.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "popup/PopupViewModel.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class GlobalShortcut;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWindow;
class QuickWindowController;
class StorageManager;
class TrayPresence;
class UpdateService;
class PopupWindowController;

// The application's spine: launch, the tray item and its menu, the rewrite trigger, the
// D-Bus entry, the global shortcut, and the windows. One instance per process.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    enum class ActivationPolicy { Regular, Accessory };

    // The D-Bus name and object through which other programs hand Quorvel a text.
    static constexpr const char* serviceName = "app.quorvel.Quorvel";
    static constexpr const char* servicePath = "/app/quorvel/Quorvel";

    // platform: the facilities it calls on; popupRewrite: how its popups rewrite (empty: the
    // shared HumanizeService).
    AppDelegate(StorageManager& storage, UpdateService& updateService,
                const platform::Platform& platform = platform::current(),
                PopupViewModel::RewriteClient popupRewrite = {}, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The application's delegate, as other subsystems reach it; null before one exists.
    static AppDelegate* shared();

    void applicationDidFinishLaunching();
    void setupMenuBar();
    void updateMenuForUpdateStatus();
    void triggerHumanize();
    void checkForUpdates();
    // The D-Bus entry: text is what the calling program handed over (nothing if it sent none).
    void humanizeSelectedText(const std::optional<QString>& text, const QString& userData);
    // Exports the D-Bus entry on the session bus (once; later calls answer as the first did).
    // Done before the name is taken: a call that started Quorvel through bus activation is
    // delivered as soon as the name is ours, and must find the object there.
    bool registerServicesProvider();

    // Global shortcut.
    void startEventTap();
    bool handleEvent(const platform::KeyEvent& event);
    void pollAccessibilityPermission();

    // Popup.
    void showPopup(const QString& text);
    void returnToPreviousApp();

    // Undo of the last Replace: for a minute after the rewrite went in, the original can be
    // put back, by the tray menu's entry, `quorvel --undo`, or (without a tray) a notification.
    static constexpr double undoWindow = 60.0;
    // A Replace went in: its undo is offered, in place of any earlier one.
    void replaceWentIn(const AccessibilityHelper::Replacement& replacement);
    bool canUndoReplace() const { return m_undo.has_value(); }
    // The menu entry's title while there is an undo, such as "Undo Replace in Gedit".
    QString undoTitle() const;
    // Gives the window the rewrite went into the focus again, and puts the original back
    // there. False when there is nothing to undo.
    bool undoReplace();
    // Why nothing can be undone, when that is so.
    static QString nothingToUndo();

    // Ends Quorvel, from the tray menu or the quit action: once the keyring holds a token
    // still being typed or written in Settings (see SettingsViewModel::quit), at once
    // otherwise. The handler does the ending (QCoreApplication::quit unless set).
    void quit();
    void setQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }

    // Onboarding and settings windows.
    void showOnboarding();
    void showSettings();
    // Quorvel started again (or activated by a launcher): the window the user is after.
    void reopen();
    // A window of Quorvel's is about to close.
    void windowWillClose(QWindow* window);
    // The settings window, once it has been shown; kept for reuse.
    QuickWindowController* settingsWindow() const { return m_settingsWindow.get(); }
    // The onboarding window, from its first showing until the flow completes.
    QuickWindowController* onboardingWindow() const { return m_onboardingWindow.get(); }

    // Regular: Quorvel's windows have task bar and Alt+Tab entries; accessory: none (the popup
    // never has one).
    void setActivationPolicy(ActivationPolicy policy);
    ActivationPolicy activationPolicy() const { return m_activationPolicy; }
    // Hides every window of Quorvel's; the tray item stays.
    void hideApplication();
    // Whether the desktop shows the tray item (and with it the menu); from launch on.
    bool isTrayAvailable() const;
    QMenu* statusMenu() const { return m_menu.get(); }
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    bool isEventTapInstalled() const { return m_eventTap.value_or(false); }
    // The shortcut's keys and what became of them; every view that shows it reads it here.
    GlobalShortcut& globalShortcut() const { return *m_shortcut; }
    const std::optional<platform::RunningApplication>& previousApplication() const
    {
        return m_previousApplication;
    }
    PopupWindowController* popupWindowController() const { return m_popupWindowController.get(); }

Q_SIGNALS:
    // After showPopup(): lets tests and the benchmark see the popup road complete.
    void popupShown(const QString& text);

private:
    void completeOnboarding(int build);
    // Whether the onboarding or the settings window is on screen (minimised counts).
    bool hasOpenWindow() const;
    bool isPopupOpen() const;
    // Accessory and hidden, unless another of Quorvel's windows is still open; popupsAtClose:
    // how many popups had been shown when the window closed.
    void settleAfterClose(int popupsAtClose);
    // What a notification says where no window of Quorvel's can: the shortcut fails, the
    // keyring did not take the token, an update was found, Quorvel runs with nothing on
    // screen to show it. Each has a way to Settings; others may add more actions.
    struct NotificationAction {
        QString key;
        QString label;
        std::function<void()> run;
    };
    // offersSettings: with Open Settings among the actions, and on a click on the notification.
    void notifyUser(const QString& summary, const QString& body, const QString& withoutActions,
                    const QList<NotificationAction>& more = {}, bool offersSettings = true);
    // How to reach Settings, for a server that shows no actions.
    QString howToOpenSettings() const;
    void notifyShortcutConflict();
    void notifyRunningWithoutTray();
    void notifyUpdate();
    void notifyKeySaveFailure();

    struct PendingUndo {
        quint64 serial = 0; // which replace: every one that went in counts
        AccessibilityHelper::Replacement replacement;
    };
    void startUndo(PendingUndo undo);
    // The undo of that replace, when it is the one still offered.
    void undoReplace(quint64 serial);
    void undoRefused(const AccessibilityHelper::Replacement& replacement, const QString& line);
    // The menu shows the undo entry while there is one.
    void updateUndoEntry();
    static QString undoTitleFor(const AccessibilityHelper::Replacement& replacement);

    const platform::Platform m_platform;
    const PopupViewModel::RewriteClient m_popupRewrite;
    StorageManager& m_storage;
    // Fields in the order the application's data model lists them.
    std::unique_ptr<QuickWindowController> m_onboardingWindow;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_rewriteAction = nullptr; // in m_menu
    std::optional<bool> m_eventTap;     // set once the tap was created (true) or failed (false)
    std::unique_ptr<QuickWindowController> m_settingsWindow;
    int m_onboardingBuilds = 0; // onboarding windows built so far
    std::unique_ptr<PopupWindowController> m_popupWindowController;
    std::optional<platform::RunningApplication> m_previousApplication;
    UpdateService& m_updateService;
    ActivationPolicy m_activationPolicy = ActivationPolicy::Regular;
    bool m_roadsOffNoticeShown = false;
    std::optional<bool> m_servicesRegistered;
    QString m_pendingNotice;              // for the next popup
    GlobalShortcut* m_shortcut = nullptr; // a child
    std::function<void()> m_quit;         // empty: QCoreApplication::quit
    void end();
    QString m_notifiedConflict; // the last conflict a notification told
    QString m_notifiedUpdate;   // the release a notification told
    bool m_runningNoticeShown = false;
    std::unique_ptr<TrayPresence> m_trayPresence; // null without a tray host to follow
    int m_popupsShown = 0;
    std::optional<PendingUndo> m_undo;
    quint64 m_replaces = 0;                  // replaces that went in so far
    quint64 m_undosExpired = 0;              // the replaces up to this one are past their minute
    QAction* m_undoAction = nullptr;         // in m_menu while there is an undo
    QAction* m_afterRewriteAction = nullptr; // the separator after "Rewrite as me"
};
