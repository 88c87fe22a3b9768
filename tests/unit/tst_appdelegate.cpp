// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/AccessibilityHelper.h"
#include "app/AppDelegate.h"
#include "app/GlobalShortcut.h"
#include "onboarding/OnboardingViewModel.h"
#include "popup/PopupViewModel.h"
#include "popup/PopupWindowController.h"
#include "settings/SettingsViewModel.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/ScriptedTransport.h"
#include "update/UpdateService.h"
#include "windows/QuickWindowController.h"

#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace keys = platform::keys;

namespace {

const QByteArray newerRelease =
    R"({"success":true,"data":{"current_version":"9.0",)"
    R"("download_url":"https://quorvel.app/download","release_notes":"Notes",)"
    R"("force_update":false,"minimum_supported_version":"0"}})";
const QByteArray sameRelease =
    R"({"success":true,"data":{"current_version":"0.0.1",)"
    R"("download_url":"https://quorvel.app/download","release_notes":"",)"
    R"("force_update":false,"minimum_supported_version":"0"}})";

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<testsupport::ScriptedTransport> transport;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<AppDelegate> delegate;
    QStringList rewrites;
    PopupViewModel::Callbacks rewriting; // of the last rewrite asked for
    int lastStore = 0;

    void makeDelegate(const QString& token, const QStringList& examples = {})
    {
        static int n = 0;
        lastStore = ++n;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("s%1.conf").arg(n)),
                                        QSettings::IniFormat),
            &fp->credentials);
        if (!token.isEmpty())
            store->setApiKey(token);
        store->setExamples(examples);
        transport = std::make_unique<testsupport::ScriptedTransport>();
        updates = std::make_unique<UpdateService>(UpdateService::Dependencies{
            *store, *transport, fp->mainQueue, fp->workspace, fp->alert,
            platform::BundleInfo{{{QLatin1String(platform::BundleInfo::versionKey), "1.0"}}}});
        delegate = std::make_unique<AppDelegate>(
            *store, *updates, platform::current(),
            [this](const QString& text, const QString&, PopupViewModel::Callbacks callbacks) {
                rewrites.append(text);
                rewriting = std::move(callbacks);
            });
    }
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* a : delegate->statusMenu()->actions())
            titles << (a->isSeparator() ? QStringLiteral("---") : a->text());
        return titles;
    }
    QAction* menuAction(int index) const { return delegate->statusMenu()->actions().at(index); }
    SettingsViewModel* settingsModel() const
    {
        auto* view = qobject_cast<QQuickView*>(delegate->settingsWindow()->window());
        return view->rootObject()->property("vm").value<SettingsViewModel*>();
    }
    QStringList notificationSummaries() const
    {
        QStringList summaries;
        for (const platform::Notification& note : fp->notifications.shown)
            summaries << note.summary;
        return summaries;
    }
    static QStringList actionLabels(const platform::Notification& note)
    {
        QStringList labels;
        for (const auto& [key, label] : note.actions)
            labels << key + QLatin1Char('=') + label;
        return labels;
    }

    // The shortcut in Gedit with "brave" selected, the rewrite "bold" streamed into the popup,
    // and its Replace pressed: the rewrite is in the field (pasted: by the paste road).
    void replaceInGedit(bool pasted = false)
    {
        auto& field = *fp->accessibility.element;
        field.text = QStringLiteral("hello brave world");
        field.range = {6, 11};
        field.selection = QStringLiteral("brave");
        fp->workspace.frontmost->windowId = 5;
        delegate->triggerHumanize();
        PopupViewModel* popup = delegate->popupWindowController()->model();
        QCOMPARE(rewrites.last(), QStringLiteral("brave"));
        rewriting.onToken(QStringLiteral("bold"));
        rewriting.onComplete();
        popup->replace();
        fp->mainQueue.advance(
            PopupViewModel::returnDelay + PopupViewModel::replaceDelay +
            (pasted ? AccessibilityHelper::pasteDelay + AccessibilityHelper::restoreDelay : 0));
        QCOMPARE(field.text, QStringLiteral("hello bold world"));
    }

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        fp->trayHost.available = true; // a desktop with a tray, unless a test says otherwise
        platform::RunningApplication editor;
        editor.pid = 77;
        editor.localizedName = QStringLiteral("Gedit");
        fp->workspace.frontmost = editor;
    }
    void cleanup()
    {
        delegate.reset();
        rewrites.clear();
        updates.reset();
        transport.reset();
        store.reset();
        fp.reset();
    }

    void launchDecides_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("debugLine");
        QTest::newRow("no token: onboarding, regular policy")
            << QString() << QStringList{"a sample"} << int(AppDelegate::ActivationPolicy::Regular)
            << "StorageManager.shared.examples.isEmpty false";
        QTest::newRow("token: tray only")
            << "tok" << QStringList{"a sample"} << int(AppDelegate::ActivationPolicy::Accessory)
            << "StorageManager.shared.examples.isEmpty false";
        QTest::newRow("token without samples: still no onboarding")
            << "tok" << QStringList() << int(AppDelegate::ActivationPolicy::Accessory)
            << "StorageManager.shared.examples.isEmpty true";
    }
    void launchDecides()
    {
        QFETCH(QString, token);
        QFETCH(QStringList, examples);
        QFETCH(int, policy);
        QFETCH(QString, debugLine);
        makeDelegate(token, examples);
        testsupport::LogCapture log;
        delegate->applicationDidFinishLaunching();
        QCOMPARE(int(delegate->activationPolicy()), policy);
        QCOMPARE(log.lines(), (QStringList{">>> LAUNCHED", debugLine}));
        QCOMPARE(fp->accessibility.promptCount, 1);
        QVERIFY(delegate->isEventTapInstalled());
    }

    // A keyring still waiting for the user to unlock it decides nothing at launch: the tray
    // and the shortcut are there, and onboarding opens only once the keyring has said that
    // it holds no token. A window opened while it waits keeps its task bar entry when the
    // answer comes.
    void launchWaitsForALockedKeyring_data()
    {
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("policy");
        QTest::newRow("token behind the lock: tray only")
            << true << QString() << int(AppDelegate::ActivationPolicy::Accessory);
        QTest::newRow("no token behind the lock: onboarding")
            << false << QString() << int(AppDelegate::ActivationPolicy::Regular);
        QTest::newRow("token behind the lock, settings opened meanwhile")
            << true << "settings" << int(AppDelegate::ActivationPolicy::Regular);
        QTest::newRow("token behind the lock, a second start meanwhile")
            << true << "reopen" << int(AppDelegate::ActivationPolicy::Regular);
        QTest::newRow("a token typed in settings meanwhile")
            << false << "typed" << int(AppDelegate::ActivationPolicy::Regular);
    }
    void launchWaitsForALockedKeyring()
    {
        QFETCH(bool, tokenStored);
        QFETCH(QString, meanwhile);
        QFETCH(int, policy);
        if (tokenStored)
            fp->credentials.items.insert(QLatin1String(StorageManager::credentialAccount),
                                         QStringLiteral("tok"));
        fp->credentials.hold = true;
        makeDelegate(QString());
        QVERIFY(!store->isApiKeyLoaded());
        delegate->applicationDidFinishLaunching();
        QVERIFY(delegate->isEventTapInstalled());
        QVERIFY(delegate->statusItem());
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Regular));
        if (meanwhile == QLatin1String("reopen"))
            delegate->reopen();
        else if (!meanwhile.isEmpty())
            delegate->showSettings();
        if (meanwhile == QLatin1String("typed"))
            store->setApiKey(QStringLiteral("typed"));
        fp->credentials.answerHeld();
        QVERIFY(store->isApiKeyLoaded());
        QCOMPARE(int(delegate->activationPolicy()), policy);
        if (!meanwhile.isEmpty()) {
            QWindow* window = delegate->settingsWindow()->window();
            QVERIFY(window->isVisible());
            QVERIFY(fp->taskbar.listed.value(window, true));
            QVERIFY(!delegate->onboardingWindow()); // a token is known: no first run
        }
    }

    void launchRunsADueUpdateCheckAfterTwoSeconds_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("lastCheckSecondsAgo"); // -1: never checked
        QTest::addColumn<bool>("checks");
        QTest::newRow("never checked") << true << -1 << true;
        QTest::newRow("checked two days ago") << true << 2 * 86400 << true;
        QTest::newRow("checked an hour ago") << true << 3600 << false;
        QTest::newRow("checks switched off") << false << -1 << false;
    }
    void launchRunsADueUpdateCheckAfterTwoSeconds()
    {
        QFETCH(bool, enabled);
        QFETCH(int, lastCheckSecondsAgo);
        QFETCH(bool, checks);
        makeDelegate(QStringLiteral("tok"));
        store->setUpdateCheckEnabled(enabled);
        if (lastCheckSecondsAgo >= 0)
            store->setLastVersionCheck(
                QDateTime::currentDateTimeUtc().addSecs(-lastCheckSecondsAgo));
        transport->reply = testsupport::ScriptedTransport::body(newerRelease);
        delegate->applicationDidFinishLaunching();
        fp->mainQueue.advance(1.99);
        QVERIFY(transport->requests.isEmpty());
        fp->mainQueue.advance(0.01);
        QCOMPARE(transport->requests.size(), checks ? 1 : 0);
        QVERIFY(fp->alert.shown.isEmpty()); // the launch-time check is silent
        QCOMPARE(menuAction(2)->text(), checks ? QStringLiteral("Update Available!")
                                               : QStringLiteral("Check for Updates…"));
    }

    void menuFollowsUpdateStatus()
    {
        makeDelegate(QStringLiteral("tok"));
        store->setLastVersionCheck(QDateTime::currentDateTimeUtc()); // no launch-time check
        delegate->applicationDidFinishLaunching();
        const QStringList normal{"Rewrite as me  Ctrl+Alt+H",
                                 "---",
                                 "Check for Updates…",
                                 "Settings…",
                                 "---",
                                 "Quit Quorvel"};
        QCOMPARE(menuTitles(), normal);
        QVERIFY(!menuAction(2)->font().bold());
        QVERIFY(menuAction(2)->icon().isNull());
        // A tray menu answers no key equivalent, so none is shown.
        for (int i = 0; i < 6; ++i)
            QVERIFY(menuAction(i)->shortcut().isEmpty());

        // "Check for Updates…" checks at once, interactively: the alert comes after the menu
        // has been rebuilt.
        transport->reply = testsupport::ScriptedTransport::body(newerRelease);
        QString labelWhileAlertOpen;
        fp->alert.onShow = [&](const platform::AlertRequest&) {
            labelWhileAlertOpen = menuAction(2)->text();
            return 1; // Later
        };
        menuAction(2)->trigger();
        fp->mainQueue.drain();
        QCOMPARE(transport->requests.size(), 1);
        QCOMPARE(fp->alert.shown.size(), 1);
        QCOMPARE(labelWhileAlertOpen, QStringLiteral("Update Available!"));

        QCOMPARE(menuAction(2)->text(), QStringLiteral("Update Available!"));
        QVERIFY(menuAction(2)->font().bold());
        // Tray hosts that draw the menu themselves drop the font; the icon stays.
        QVERIFY(!menuAction(2)->icon().isNull());
        QVERIFY(menuAction(2)->isIconVisibleInMenu());

        // Now the entry opens the download page and checks nothing.
        menuAction(2)->trigger();
        fp->mainQueue.drain();
        QCOMPARE(fp->workspace.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://quorvel.app/download"))});
        QCOMPARE(transport->requests.size(), 1);

        // A later check that finds nothing newer brings the plain entry back.
        transport->reply = testsupport::ScriptedTransport::body(sameRelease);
        updates->checkForUpdates(true);
        fp->mainQueue.drain();
        QCOMPARE(menuTitles(), normal);
        QVERIFY(!menuAction(2)->font().bold());
        QVERIFY(menuAction(2)->icon().isNull());
    }

    void menuCheckDoesNothingWhileChecksAreOff()
    {
        makeDelegate(QStringLiteral("tok"));
        store->setUpdateCheckEnabled(false);
        delegate->applicationDidFinishLaunching();
        transport->reply = testsupport::ScriptedTransport::body(newerRelease);
        menuAction(2)->trigger();
        fp->mainQueue.advance(10);
        QVERIFY(transport->requests.isEmpty());
        QVERIFY(fp->alert.shown.isEmpty());
        QCOMPARE(menuAction(2)->text(), QStringLiteral("Check for Updates…"));
    }

    void shortcutFlags_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<bool>("triggers");
        const quint64 ctrlAlt = keys::FlagControl | keys::FlagOption;
        QTest::newRow("Control+Option+H") << int(Qt::Key_H) << ctrlAlt << true;
        QTest::newRow("with Caps Lock") << int(Qt::Key_H) << (ctrlAlt | keys::FlagCapsLock) << true;
        QTest::newRow("with Num Lock") << int(Qt::Key_H) << (ctrlAlt | keys::FlagNumPad) << true;
        QTest::newRow("with Shift") << int(Qt::Key_H) << (ctrlAlt | keys::FlagShift) << false;
        QTest::newRow("with Command") << int(Qt::Key_H) << (ctrlAlt | keys::FlagCommand) << false;
        QTest::newRow("Control alone") << int(Qt::Key_H) << quint64(keys::FlagControl) << false;
        QTest::newRow("Option alone") << int(Qt::Key_H) << quint64(keys::FlagOption) << false;
        QTest::newRow("another key") << int(Qt::Key_C) << ctrlAlt << false;
    }
    void shortcutFlags()
    {
        QFETCH(int, key);
        QFETCH(quint64, flags);
        QFETCH(bool, triggers);
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        fp->accessibility.element->selection = QStringLiteral("picked");
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);

        QCOMPARE(fp->keyboardTap.press(key, flags), triggers);
        QCOMPARE(shown.count(), 0); // never inside the tap's callback
        fp->mainQueue.drain();
        QCOMPARE(shown.count(), triggers ? 1 : 0);
        if (triggers)
            QCOMPARE(shown.first().first().toString(), QStringLiteral("picked"));
    }

    // Another shortcut chosen: the tap moves to it, its presses open the popup and the old
    // keys' do not, the tray menu names it, and the next start takes it again.
    void changedShortcut()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);
        const QKeyCombination ctrlAltJ(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
        QVERIFY(delegate->globalShortcut().change(ctrlAltJ));
        QCOMPARE(fp->keyboardTap.keys, ctrlAltJ);
        QCOMPARE(menuAction(0)->text(), QStringLiteral("Rewrite as me  Ctrl+Alt+J"));
        QVERIFY(!fp->keyboardTap.press(Qt::Key_H, keys::FlagControl | keys::FlagOption));
        QVERIFY(fp->keyboardTap.press(Qt::Key_J, keys::FlagControl | keys::FlagOption));
        fp->mainQueue.drain();
        QCOMPARE(shown.count(), 1);

        // Keys pressed while Settings records are the answer, not a request.
        delegate->globalShortcut().startRecording();
        fp->keyboardTap.suspended = false; // as a desktop service that keeps the keys does
        QVERIFY(fp->keyboardTap.press(Qt::Key_J, keys::FlagControl | keys::FlagOption));
        fp->mainQueue.drain();
        QCOMPARE(shown.count(), 1);
        delegate->globalShortcut().cancelRecording();

        delegate.reset();
        auto again = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("s%1.conf").arg(lastStore)),
                                        QSettings::IniFormat),
            &fp->credentials);
        QCOMPARE(again->globalShortcut(), ctrlAltJ);
    }

    // The shortcut pressed just after Settings closed: the popup it opens stays, while the
    // closed window's aftermath hides what else is left.
    void popupOpenedAsSettingsCloseStays()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        delegate->showSettings();
        delegate->settingsWindow()->close();
        QVERIFY(fp->keyboardTap.press(Qt::Key_H, keys::FlagControl | keys::FlagOption));
        fp->mainQueue.drain();
        QVERIFY(delegate->popupWindowController());
        fp->mainQueue.advance(0.2);
        QVERIFY(delegate->popupWindowController()->window()->isVisible());
        QCOMPARE(delegate->activationPolicy(), AppDelegate::ActivationPolicy::Accessory);
    }

    // The shortcut cannot be taken and no window of Quorvel's is open: a notification says
    // so, once, with a way to Settings; an open window says it itself.
    void conflictNotification_data()
    {
        QTest::addColumn<bool>("settingsOpen");
        QTest::newRow("no window open") << false;
        QTest::newRow("settings open") << true;
    }
    void conflictNotification()
    {
        QFETCH(bool, settingsOpen);
        fp->trayHost.available = true;
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        if (settingsOpen)
            delegate->showSettings();
        fp->keyboardTap.setStatus({platform::ShortcutStatus::State::Taken, {}, {}, {}});
        fp->keyboardTap.setStatus({platform::ShortcutStatus::State::Taken, {}, {}, {}});
        if (settingsOpen) {
            QVERIFY(fp->notifications.shown.isEmpty());
            return;
        }
        QCOMPARE(fp->notifications.shown.size(), 1);
        const platform::Notification& note = fp->notifications.shown.first();
        QCOMPARE(note.summary, QStringLiteral("Ctrl+Alt+H is used by another program"));
        QVERIFY(note.body.contains(QStringLiteral("“Rewrite as me” in the tray menu")));
        QCOMPARE(note.actions.last().second, QStringLiteral("Open Settings"));
        fp->notifications.lastInvoked(QStringLiteral("settings"));
        QVERIFY(delegate->settingsWindow());
        QVERIFY(delegate->settingsWindow()->window()->isVisible());

        // Solved, then failing again: told again.
        fp->keyboardTap.setStatus({platform::ShortcutStatus::State::Bound, {}, {}, {}});
        delegate->settingsWindow()->close();
        fp->mainQueue.advance(0.2);
        fp->keyboardTap.setStatus({platform::ShortcutStatus::State::Taken, {}, {}, {}});
        QCOMPARE(fp->notifications.shown.size(), 2);
    }

    // Without a tray nothing on screen shows that Quorvel runs: once the start has settled
    // (2 s) with no window of Quorvel's open, or once the first run ends, a notification says
    // so, once a run, with its action to Settings.
    void runningWithoutATray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("summaries");
        QTest::addColumn<QString>("body");
        const QString running = QStringLiteral("Quorvel is running");
        const QString body = QStringLiteral(
            "Select text and press Ctrl+Alt+H. Start Quorvel again to open its settings.");
        QTest::newRow("no tray") << false << QString() << QStringList{running} << body;
        QTest::newRow("a tray") << true << QString() << QStringList{} << QString();
        QTest::newRow("no tray, the start asked for Settings")
            << false << "settings" << QStringList{} << QString();
        QTest::newRow("no tray, the start asked for a rewrite")
            << false << "rewrite" << QStringList{} << QString();
        QTest::newRow("no tray until the panel docks one")
            << false << "tray-docks" << QStringList{} << QString();
        QTest::newRow("no tray, the keys held by another program: not offered")
            << false << "keys-taken"
            << QStringList{"Ctrl+Alt+H is used by another program", running}
            << "Start Quorvel again to open its settings.";
        QTest::newRow("no tray, the user's own keys")
            << false << "own-keys" << QStringList{running}
            << "Select text and press Ctrl+Alt+J. Start Quorvel again to open its settings.";
        QTest::newRow("no tray, the first run: once it ends")
            << false << "first-run" << QStringList{running} << body;
        QTest::newRow("a tray, the first run") << true << "first-run" << QStringList{} << QString();
    }
    void runningWithoutATray()
    {
        QFETCH(bool, tray);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, summaries);
        QFETCH(QString, body);
        fp->trayHost.available = tray;
        makeDelegate(meanwhile == QLatin1String("first-run") ? QString() : QStringLiteral("tok"));
        if (meanwhile == QLatin1String("own-keys"))
            store->setGlobalShortcut(
                QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J));
        delegate->applicationDidFinishLaunching();
        if (meanwhile == QLatin1String("settings")) {
            delegate->showSettings();
        } else if (meanwhile == QLatin1String("rewrite")) {
            delegate->triggerHumanize();
        } else if (meanwhile == QLatin1String("tray-docks")) {
            fp->mainQueue.advance(1.5);
            fp->trayHost.set(true);
        } else if (meanwhile == QLatin1String("keys-taken")) {
            fp->keyboardTap.setStatus({platform::ShortcutStatus::State::Taken, {}, {}, {}});
        } else if (meanwhile == QLatin1String("first-run")) {
            auto* view = qobject_cast<QQuickView*>(delegate->onboardingWindow()->window());
            auto* vm = view->rootObject()->property("vm").value<OnboardingViewModel*>();
            while (vm->currentStep() < OnboardingStep::AddSample)
                vm->advance();
            fp->mainQueue.advance(3); // the first run is on screen: nothing yet
            QVERIFY(fp->notifications.shown.isEmpty());
            vm->finishOnboarding();
        } else {
            fp->mainQueue.advance(1.99);
            QVERIFY(fp->notifications.shown.isEmpty());
        }
        fp->mainQueue.advance(5);
        QCOMPARE(notificationSummaries(), summaries);
        if (summaries.isEmpty())
            return;
        const platform::Notification& note = fp->notifications.shown.last();
        QCOMPARE(note.body, body);
        QCOMPARE(actionLabels(note),
                 (QStringList{"default=Open Settings", "settings=Open Settings"}));
        QVERIFY(note.withoutActions.isEmpty()); // the body says it already
        fp->notifications.lastInvoked(QStringLiteral("default"));
        QVERIFY(delegate->settingsWindow());
        QVERIFY(delegate->settingsWindow()->window()->isVisible());

        // Once a run: Settings closed again leaves nothing more to say.
        delegate->settingsWindow()->close();
        fp->mainQueue.advance(5);
        QCOMPARE(fp->notifications.shown.size(), summaries.size());
    }

    // A release found by the launch's silent check while no tray shows the menu and no window
    // of Quorvel's is open: a notification tells it, once, with the download and Settings.
    void updateWithoutATray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("settingsOpen");
        QTest::addColumn<bool>("told");
        QTest::newRow("no tray, no window") << false << false << true;
        QTest::newRow("a tray: its menu shows it") << true << false << false;
        QTest::newRow("no tray, Settings open: it shows it") << false << true << false;
    }
    void updateWithoutATray()
    {
        QFETCH(bool, tray);
        QFETCH(bool, settingsOpen);
        QFETCH(bool, told);
        fp->trayHost.available = tray;
        makeDelegate(QStringLiteral("tok"));
        transport->reply = testsupport::ScriptedTransport::body(newerRelease);
        delegate->applicationDidFinishLaunching();
        if (settingsOpen)
            delegate->showSettings();
        fp->mainQueue.advance(2.0);
        fp->mainQueue.drain();
        QVERIFY(updates->updateAvailable());
        const qsizetype updateNotes =
            notificationSummaries().count(QStringLiteral("Update Available"));
        QCOMPARE(updateNotes, told ? 1 : 0);
        if (!told)
            return;
        const platform::Notification& note = fp->notifications.shown.last();
        QCOMPARE(note.summary, QStringLiteral("Update Available"));
        QCOMPARE(note.body, QStringLiteral("Version 9.0 is now available.\nNotes"));
        QCOMPARE(actionLabels(note), (QStringList{"default=Open Settings", "download=Download",
                                                  "settings=Open Settings"}));
        QCOMPARE(note.withoutActions, QStringLiteral("Start Quorvel again to open its settings."));
        fp->notifications.lastInvoked(QStringLiteral("download"));
        QCOMPARE(fp->workspace.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://quorvel.app/download"))});
        fp->notifications.lastInvoked(QStringLiteral("default"));
        QVERIFY(delegate->settingsWindow()->window()->isVisible());

        // The same release found again: told once.
        delegate->settingsWindow()->close();
        fp->mainQueue.advance(1);
        updates->checkForUpdates(/*silent=*/true);
        fp->mainQueue.drain();
        QCOMPARE(notificationSummaries().count(QStringLiteral("Update Available")), 1);
    }

    // The keyring did not take the token while no window of Quorvel's shows it (Settings
    // closed while the write waited for the keyring): a notification says so, with the way to
    // Settings, where "Try again" is.
    void keySaveFailureWithoutAWindow_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("withoutActions");
        const QString stored = QStringLiteral("Quorvel uses the token until it quits. “Try again” "
                                              "in its settings stores it in the keyring.");
        const QString again = QStringLiteral("Start Quorvel again to open its settings.");
        QTest::newRow("Settings closed, no tray")
            << false << true << "sk-new"
            << "Quorvel could not store the token in the keyring: it stayed locked." << stored
            << again;
        QTest::newRow("Settings closed, a tray")
            << true << true << "sk-new"
            << "Quorvel could not store the token in the keyring: it stayed locked." << stored
            << "“Settings…” in the tray menu opens Quorvel's settings.";
        QTest::newRow("the token cleared, Settings closed")
            << false << true << QString()
            << "Quorvel could not remove the token from the keyring: it stayed locked."
            << "The keyring still holds the earlier token. “Try again” in Quorvel's settings "
               "removes it."
            << again;
        QTest::newRow("Settings open: it says it under the field")
            << false << false << "sk-new" << QString() << QString() << QString();
    }
    void keySaveFailureWithoutAWindow()
    {
        QFETCH(bool, tray);
        QFETCH(bool, closed);
        QFETCH(QString, typed);
        QFETCH(QString, summary);
        QFETCH(QString, body);
        QFETCH(QString, withoutActions);
        fp->trayHost.available = tray;
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        fp->mainQueue.advance(3);
        fp->notifications.shown.clear(); // what the start said
        delegate->showSettings();
        fp->credentials.hold = true;
        fp->credentials.available = false;
        fp->credentials.failure = platform::CredentialStore::Failure::Locked;
        settingsModel()->setApiKey(typed);
        if (closed)
            delegate->settingsWindow()->close(); // the token goes to the keyring as it closes
        else
            settingsModel()->commitApiKey();
        fp->mainQueue.advance(0.2);
        QVERIFY(fp->notifications.shown.isEmpty()); // the keyring has not answered
        fp->credentials.answerHeld();
        QCOMPARE(store->apiKeySave(), StorageManager::ApiKeySave::Failed);
        if (summary.isEmpty()) {
            QVERIFY(fp->notifications.shown.isEmpty());
            return;
        }
        QCOMPARE(notificationSummaries(), QStringList{summary});
        const platform::Notification& note = fp->notifications.shown.first();
        QCOMPARE(note.body, body);
        QCOMPARE(note.withoutActions, withoutActions);
        QCOMPARE(actionLabels(note),
                 (QStringList{"default=Open Settings", "settings=Open Settings"}));
        fp->notifications.lastInvoked(QStringLiteral("settings"));
        QVERIFY(delegate->settingsWindow()->window()->isVisible());
        QCOMPARE(settingsModel()->keySaveError(), summary);
    }

    // Without a tray there is no menu to quit from: Settings offers "Quit Quorvel" while no
    // tray host runs, and follows one coming and going.
    void settingsOffersQuitWithoutATray_data()
    {
        QTest::addColumn<bool>("trayAtStart");
        QTest::newRow("no tray at start") << false;
        QTest::newRow("a tray at start") << true;
    }
    void settingsOffersQuitWithoutATray()
    {
        QFETCH(bool, trayAtStart);
        fp->trayHost.available = trayAtStart;
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        delegate->showSettings();
        auto* view = qobject_cast<QQuickView*>(delegate->settingsWindow()->window());
        QQuickItem* quit = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("quitButton"));
        QVERIFY(quit);
        QCOMPARE(settingsModel()->offersQuit(), !trayAtStart);
        QCOMPARE(quit->isVisible(), !trayAtStart);
        fp->trayHost.set(!trayAtStart);
        QCOMPARE(quit->isVisible(), trayAtStart);
        fp->trayHost.set(trayAtStart);
        QCOMPARE(quit->isVisible(), !trayAtStart);
    }

    // The tray menu's "Quit Quorvel" (and the quit action, which takes the same way) ends
    // Quorvel only once the keyring holds a token just typed in Settings, open or closed.
    void trayQuitWaitsForTheToken_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("closed");
        QTest::newRow("nothing typed: at once") << false << false;
        QTest::newRow("typed in the open window") << true << false;
        QTest::newRow("typed, the window closed") << true << true;
    }
    void trayQuitWaitsForTheToken()
    {
        QFETCH(bool, typed);
        QFETCH(bool, closed);
        makeDelegate(QStringLiteral("tok"));
        int quits = 0;
        delegate->setQuitHandler([&quits] { ++quits; });
        delegate->applicationDidFinishLaunching();
        delegate->showSettings();
        fp->credentials.hold = true;
        if (typed)
            settingsModel()->setApiKey(QStringLiteral("sk-new"));
        if (closed)
            delegate->settingsWindow()->close();
        const QStringList titles = menuTitles();
        menuAction(int(titles.indexOf(QStringLiteral("Quit Quorvel"))))->trigger();
        if (!typed) {
            QCOMPARE(quits, 1);
            return;
        }
        QCOMPARE(quits, 0); // the keyring has not answered
        fp->credentials.answerHeld();
        QCOMPARE(quits, 1);
        QCOMPARE(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)),
                 QStringLiteral("sk-new"));
    }

    void autoRepeatTriggersEachTime()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);
        for (int i = 0; i < 3; ++i)
            QVERIFY(fp->keyboardTap.press(Qt::Key_H, keys::FlagControl | keys::FlagOption));
        fp->mainQueue.drain();
        QCOMPARE(shown.count(), 3);
    }

    void permissionPollInstallsTapOnce()
    {
        fp->accessibility.trusted = false;
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        QCOMPARE(fp->keyboardTap.starts, 0);
        fp->mainQueue.advance(5.0);
        fp->accessibility.trusted = true; // granted 5 s after launch
        fp->mainQueue.advance(0.99);
        QCOMPARE(fp->keyboardTap.starts, 0);
        fp->mainQueue.advance(0.01); // the third poll, 6 s after launch
        QCOMPARE(fp->keyboardTap.starts, 1);
        QVERIFY(delegate->isEventTapInstalled());
        fp->mainQueue.advance(60.0);
        QCOMPARE(fp->keyboardTap.starts, 1);
        QCOMPARE(fp->accessibility.promptCount, 1);
    }

    void failedTapIsNotRetried()
    {
        fp->keyboardTap.canStart = false;
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        fp->mainQueue.advance(10.0);
        QCOMPARE(fp->keyboardTap.starts, 1);
        QVERIFY(!delegate->isEventTapInstalled());
    }

    void triggerWithNothingSelectedOpensEmptyPopup()
    {
        makeDelegate(QStringLiteral("tok"));
        fp->accessibility.focusCode = platform::ax::NoValue;
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);
        testsupport::LogCapture log;
        delegate->statusMenu() ? void() : delegate->setupMenuBar();
        menuAction(0)->trigger();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toString(), QString());
        QCOMPARE(delegate->previousApplication()->pid, 77);
        QCOMPARE(log.lines(), QStringList{"🎯 [AppDelegate] Stored previous app: Gedit"});
    }

    // Where no key can be sent, the first popup that opens with nothing read says why, and no
    // later one repeats it; a popup with a text never carries it.
    void popupSaysOnceWhyNothingWasRead()
    {
        makeDelegate(QStringLiteral("tok"));
        fp->keySynth.unavailable = QStringLiteral("This desktop does not let Quorvel …");
        delegate->statusMenu() ? void() : delegate->setupMenuBar();
        auto notice = [this] { return delegate->popupWindowController()->model()->notice(); };

        fp->accessibility.element->selection = QStringLiteral("read over accessibility");
        menuAction(0)->trigger();
        QCOMPARE(notice(), QString());

        fp->accessibility.focusCode = platform::ax::NoValue;
        menuAction(0)->trigger();
        QCOMPARE(notice(), fp->keySynth.unavailable);
        menuAction(0)->trigger();
        QCOMPARE(notice(), QString());
    }

    // Quorvel's own window at the front: nothing is read from it (no accessibility query, no
    // Ctrl+C), and an open popup is left as it is.
    void triggerWhileQuorvelIsFrontmost_data()
    {
        QTest::addColumn<bool>("popupOpen");
        QTest::newRow("its popup has the focus") << true;
        QTest::newRow("another window of Quorvel's, no popup") << false;
    }
    void triggerWhileQuorvelIsFrontmost()
    {
        QFETCH(bool, popupOpen);
        makeDelegate(QStringLiteral("tok"));
        fp->accessibility.element->selection = QStringLiteral("brave");
        if (popupOpen) {
            delegate->triggerHumanize();
            QCOMPARE(rewrites, QStringList{"brave"});
        }
        QPointer<PopupWindowController> popup = delegate->popupWindowController();
        platform::RunningApplication quorvel;
        quorvel.pid = QCoreApplication::applicationPid();
        quorvel.localizedName = QStringLiteral("quorvel");
        fp->workspace.frontmost = quorvel;
        fp->accessibility.askedPids.clear();
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);
        testsupport::LogCapture log;

        delegate->triggerHumanize();
        QVERIFY(fp->accessibility.askedPids.isEmpty());
        QVERIFY(fp->keySynth.posted.isEmpty());
        if (popupOpen) {
            QCOMPARE(shown.count(), 0);
            QVERIFY(!popup.isNull());
            QCOMPARE(delegate->popupWindowController(), popup.data());
            QVERIFY(popup->window()->isVisible());
            QCOMPARE(delegate->previousApplication()->pid, 77); // still the editor
            QCOMPARE(rewrites, QStringList{"brave"});           // the run was not started again
            QCOMPARE(log.lines(),
                     QStringList{"🎯 [AppDelegate] Quorvel is frontmost, keeping the popup"});
        } else {
            QCOMPARE(shown.count(), 1);
            QCOMPARE(shown.first().first().toString(), QString());
            QVERIFY(rewrites.isEmpty());
        }
    }

    // A D-Bus call while Quorvel's popup has the focus: the popup it opens goes back to the
    // program the open popup came from. Without a popup, Quorvel's own window is what was
    // in front.
    void servicesEntryWhileQuorvelIsFrontmost_data()
    {
        QTest::addColumn<bool>("popupOpen");
        QTest::addColumn<qint64>("previousPid");
        QTest::newRow("its popup has the focus") << true << qint64(77);
        QTest::newRow("another window of Quorvel's, no popup")
            << false << QCoreApplication::applicationPid();
    }
    void servicesEntryWhileQuorvelIsFrontmost()
    {
        QFETCH(bool, popupOpen);
        QFETCH(qint64, previousPid);
        makeDelegate(QStringLiteral("tok"));
        if (popupOpen) {
            delegate->humanizeSelectedText(QStringLiteral("first"), QString());
            fp->mainQueue.drain();
            QCOMPARE(delegate->previousApplication()->pid, 77);
        }
        platform::RunningApplication quorvel;
        quorvel.pid = QCoreApplication::applicationPid();
        quorvel.localizedName = QStringLiteral("quorvel");
        fp->workspace.frontmost = quorvel;
        testsupport::LogCapture log;
        delegate->humanizeSelectedText(QStringLiteral("second"), QString());
        fp->mainQueue.drain();
        QCOMPARE(delegate->popupWindowController()->model()->originalText(),
                 QStringLiteral("second"));
        QCOMPARE(delegate->previousApplication()->pid, previousPid);
        QVERIFY(log.contains(QStringLiteral("🎯 [AppDelegate] Stored previous app: ") +
                             (popupOpen ? QStringLiteral("Gedit") : QStringLiteral("quorvel"))));
        log.clear();
        delegate->returnToPreviousApp();
        QCOMPARE(fp->workspace.activated.last().pid, previousPid);
    }

    void servicesEntry_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ten characters, all shown")
            << QVariant(QStringLiteral("0123456789"))
            << QStringList{"🔧 [Service] humanizeSelectedText called",
                           "🔧 [Service] Got text from service: 0123456789..."}
            << true;
        QTest::newRow("long text cut to 50 characters, emoji counted as one")
            << QVariant(QStringLiteral("👩‍👩‍👧") + QString(60, QLatin1Char('x')))
            << QStringList{"🔧 [Service] humanizeSelectedText called",
                           "🔧 [Service] Got text from service: 👩‍👩‍👧" +
                               QString(49, QLatin1Char('x')) + "..."}
            << true;
        QTest::newRow("empty text") << QVariant(QString())
                                    << QStringList{"🔧 [Service] humanizeSelectedText called",
                                                   "❌ [Service] No text in pasteboard"}
                                    << false;
        QTest::newRow("no text at all") << QVariant()
                                        << QStringList{"🔧 [Service] humanizeSelectedText called",
                                                       "❌ [Service] No text in pasteboard"}
                                        << false;
    }
    void servicesEntry()
    {
        QFETCH(QVariant, text);
        QFETCH(QStringList, lines);
        QFETCH(bool, opens);
        makeDelegate(QStringLiteral("tok"));
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);
        testsupport::LogCapture log;
        delegate->humanizeSelectedText(text.isValid() ? std::optional<QString>(text.toString())
                                                      : std::nullopt,
                                       QStringLiteral("ignored"));
        QCOMPARE(log.lines(), lines);
        QCOMPARE(shown.count(), 0); // the call returns before the popup opens
        fp->mainQueue.drain();
        QCOMPARE(shown.count(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(shown.first().first().toString(), text.toString());
        QVERIFY(fp->accessibility.askedPids.isEmpty()); // the selection is not consulted
    }

    void eachTriggerReplacesThePopupCentred()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->showPopup(QStringLiteral("first"));
        QPointer<QQuickView> first =
            qobject_cast<QQuickView*>(delegate->popupWindowController()->window());
        QVERIFY(first->isVisible());
        QCOMPARE(first->size(), QSize(360, 500));
        const QPoint centred = first->position();
        first->setPosition(centred + QPoint(40, 30)); // the user dragged it

        platform::RunningApplication other;
        other.pid = 88;
        other.localizedName = QStringLiteral("Other");
        fp->workspace.frontmost = other;
        delegate->showPopup(QStringLiteral("second"));
        QVERIFY(first.isNull()); // the first popup, its view and model are gone
        QQuickView* second = qobject_cast<QQuickView*>(delegate->popupWindowController()->window());
        QVERIFY(second->isVisible());
        QCOMPARE(second->position(), centred);
        QCOMPARE(delegate->popupWindowController()->model()->originalText(),
                 QStringLiteral("second"));
        QCOMPARE(delegate->previousApplication()->pid, 88);
    }

    void returnToPreviousApp()
    {
        makeDelegate(QStringLiteral("tok"));
        testsupport::LogCapture log;
        delegate->returnToPreviousApp();
        QCOMPARE(log.lines(), QStringList{"❌ [AppDelegate] No previous app stored"});

        delegate->showPopup(QStringLiteral("x"));
        fp->workspace.frontmost.reset();
        log.clear();
        delegate->returnToPreviousApp();
        QCOMPARE(log.lines(), QStringList{"🎯 [AppDelegate] Returning to: Gedit"});
        QCOMPARE(fp->workspace.activated.size(), 1);
        QCOMPARE(fp->workspace.activated.first().pid, 77);

        fp->workspace.frontmost.reset();
        log.clear();
        delegate->showPopup(QStringLiteral("y"));
        QCOMPARE(log.lines(), QStringList{"🎯 [AppDelegate] Stored previous app: Unknown"});
    }

    // Undo of a Replace ----------------------------------------------------------------------

    // For a minute after a Replace went in, the tray menu offers to put the original back; a
    // replace says nothing beside a tray. The entry goes once it was used, after its minute,
    // or for a later replace's.
    void undoFromTheTrayMenu_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("entry"); // what the menu offers after "then"; empty: nothing
        QTest::newRow("chosen: the original is back") << "choose"
                                                      << "";
        QTest::newRow("a minute later: gone") << "a minute"
                                              << "";
        QTest::newRow("just under a minute: still there") << "under a minute"
                                                          << "Undo Replace in Gedit";
        QTest::newRow("a later replace elsewhere: its undo instead") << "replace in Kate"
                                                                     << "Undo Replace in Kate";
        QTest::newRow("the menu rebuilt by an update check: still there")
            << "menu rebuilt"
            << "Undo Replace in Gedit";
    }
    void undoFromTheTrayMenu()
    {
        QFETCH(QString, then);
        QFETCH(QString, entry);
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        fp->mainQueue.advance(5); // the start settled
        const qsizetype notes = fp->notifications.shown.size();
        replaceInGedit();
        const QStringList offered{"Rewrite as me  Ctrl+Alt+H",
                                  "Undo Replace in Gedit",
                                  "---",
                                  "Check for Updates…",
                                  "Settings…",
                                  "---",
                                  "Quit Quorvel"};
        QCOMPARE(menuTitles(), offered);
        QCOMPARE(fp->notifications.shown.size(), notes);

        auto& field = *fp->accessibility.element;
        if (then == QLatin1String("choose")) {
            fp->workspace.frontmost->windowId = 9; // the user looks at another window meanwhile
            menuAction(1)->trigger();
            QCOMPARE(menuTitles().at(1), QStringLiteral("---")); // used once
            fp->mainQueue.advance(PopupViewModel::returnDelay);
            QCOMPARE(fp->workspace.activated.last().windowId, quint64(5));
            fp->mainQueue.advance(PopupViewModel::replaceDelay);
            QCOMPARE(field.text, QStringLiteral("hello brave world"));
        } else if (then == QLatin1String("a minute")) {
            fp->mainQueue.advance(AppDelegate::undoWindow);
        } else if (then == QLatin1String("under a minute")) {
            fp->mainQueue.advance(AppDelegate::undoWindow - 0.5);
        } else if (then == QLatin1String("replace in Kate")) {
            fp->mainQueue.advance(30);
            fp->workspace.frontmost->localizedName = QStringLiteral("Kate");
            field.text = QStringLiteral("hello brave world");
            replaceInGedit();
            fp->mainQueue.advance(AppDelegate::undoWindow - 10); // past the first one's minute
        } else if (then == QLatin1String("menu rebuilt")) {
            delegate->updateMenuForUpdateStatus();
        }
        QStringList expected = offered;
        if (entry.isEmpty())
            expected.removeAt(1);
        else
            expected[1] = entry;
        QCOMPARE(menuTitles(), expected);
        QCOMPARE(delegate->canUndoReplace(), !entry.isEmpty());
        QCOMPARE(delegate->undoReplace(), !entry.isEmpty());
        fp->mainQueue.advance(1);
        if (!entry.isEmpty())
            QCOMPARE(field.text, QStringLiteral("hello brave world"));
        QCOMPARE(fp->notifications.shown.size(), notes);
    }

    // Without a tray, the replace's notification offers the undo; "quorvel --undo" is the way
    // where the server shows no buttons. An undo that wrote nothing says why in one too.
    void undoWithoutATray_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("said"); // the body of the notification the undo brings
        QTest::newRow("the field as it was: undone, nothing said") << ""
                                                                   << "";
        QTest::newRow("the field edited: nothing written, and why")
            << "edited"
            << "Nothing was undone: the text in Gedit changed since the rewrite went in. The "
               "original is on the clipboard, ready to paste.";
        QTest::newRow("undone once already")
            << "undone"
            << "Nothing was undone: a Replace can be undone for a minute, and only the last one.";
        QTest::newRow("a minute later")
            << "a minute"
            << "Nothing was undone: a Replace can be undone for a minute, and only the last one.";
    }
    void undoWithoutATray()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, said);
        fp->trayHost.available = false;
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        fp->mainQueue.advance(5);
        fp->notifications.shown.clear();
        replaceInGedit();
        QCOMPARE(notificationSummaries(), QStringList{"Replaced in Gedit"});
        const platform::Notification note = fp->notifications.shown.first();
        QCOMPARE(note.body, QStringLiteral("The original text can be put back for a minute."));
        QCOMPARE(actionLabels(note), QStringList{"undo=Undo"});
        QCOMPARE(note.withoutActions, QStringLiteral("“quorvel --undo” puts it back."));
        const auto invokeUndo = fp->notifications.lastInvoked;

        auto& field = *fp->accessibility.element;
        if (meanwhile == QLatin1String("edited")) {
            field.text = QStringLiteral("hello bold world, said I");
            field.text.prepend(QStringLiteral("Oh, "));
        } else if (meanwhile == QLatin1String("undone")) {
            QVERIFY(delegate->undoReplace());
            fp->mainQueue.advance(1);
            QCOMPARE(field.text, QStringLiteral("hello brave world"));
        } else if (meanwhile == QLatin1String("a minute")) {
            fp->mainQueue.advance(AppDelegate::undoWindow);
        }
        const QString before = field.text;
        fp->notifications.shown.clear();
        invokeUndo(QStringLiteral("undo"));
        fp->mainQueue.advance(1);
        if (said.isEmpty()) {
            QCOMPARE(field.text, QStringLiteral("hello brave world"));
            QVERIFY(fp->notifications.shown.isEmpty());
            return;
        }
        QCOMPARE(field.text, before);
        QCOMPARE(fp->notifications.shown.size(), 1);
        QCOMPARE(fp->notifications.shown.first().summary,
                 meanwhile == QLatin1String("edited") ? QStringLiteral("Undo Replace in Gedit")
                                                      : QStringLiteral("Undo Replace"));
        QCOMPARE(fp->notifications.shown.first().body, said);
        QVERIFY(fp->notifications.shown.first().actions.isEmpty());
        if (meanwhile == QLatin1String("edited"))
            QCOMPARE(fp->pasteboard.text(), std::optional<QString>("brave"));
    }

    // A paste back that would lose what the clipboard holds writes nothing, and the undo
    // stays for the rest of its minute.
    void undoWaitsForAClipboardItCouldNotSave()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->setupMenuBar();
        fp->accessibility.element->writeCode = platform::ax::Unsupported;
        fp->keySynth.onPost = [this](int key) {
            if (key == keys::KeyV)
                fp->accessibility.element->replaceSelection(fp->pasteboard.text().value_or(""));
        };
        replaceInGedit(/*pasted=*/true);
        QCOMPARE(fp->accessibility.element->text, QStringLiteral("hello bold world"));
        fp->pasteboard.snapshotsIncomplete = 1;
        QVERIFY(delegate->undoReplace());
        fp->mainQueue.advance(1);
        QCOMPARE(fp->accessibility.element->text, QStringLiteral("hello bold world"));
        QCOMPARE(menuTitles().at(1), QStringLiteral("Undo Replace in Gedit"));
        QVERIFY(delegate->undoReplace());
        fp->mainQueue.advance(1);
        QCOMPARE(fp->accessibility.element->text, QStringLiteral("hello brave world"));
        QVERIFY(!delegate->canUndoReplace());
    }

    // Settings window ------------------------------------------------------------------------

    void settingsWindowIsBuiltOnceAndKeepsItsPlace()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Accessory));
        QVERIFY(!delegate->settingsWindow());

        menuAction(3)->trigger(); // "Settings…"
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Regular));
        QuickWindowController* controller = delegate->settingsWindow();
        QVERIFY(controller);
        QVERIFY(controller->isReady());
        QQuickView* window = qobject_cast<QQuickView*>(controller->window());
        QVERIFY(window->isVisible());
        QCOMPARE(window->title(), QStringLiteral("Quorvel — Settings"));
        QCOMPARE(window->size(), QSize(480, 580));
        QCOMPARE(window->minimumSize(), window->maximumSize()); // not resizable
        QVERIFY(window->flags() & Qt::WindowCloseButtonHint);
        QVERIFY(window->flags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window->flags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(window->type(), Qt::Window); // a regular window, unlike the popup
        const QRect area = window->screen()->availableGeometry();
        // Centred, give or take the frame: it is placed before the window manager frames it.
        const QPoint offCentre = window->frameGeometry().center() - area.center();
        QVERIFY(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2);

        const QPoint moved = window->position() + QPoint(-70, 45);
        window->setPosition(moved);        // the user dragged it
        QCoreApplication::processEvents(); // the platform confirms a move asynchronously
        window->close();
        fp->mainQueue.advance(0.2);
        QVERIFY(!window->isVisible());

        delegate->showSettings();
        QCOMPARE(delegate->settingsWindow(), controller);
        QCOMPARE(controller->window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->position(), moved); // centred only when built
    }

    // Closing, by the window's close button or by "Done": 0.1 s later, tray only and hidden.
    void closingSettingsReturnsToTheTray_data()
    {
        QTest::addColumn<bool>("byDone");
        QTest::newRow("the window's close button") << false;
        QTest::newRow("Done") << true;
    }
    void closingSettingsReturnsToTheTray()
    {
        QFETCH(bool, byDone);
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        delegate->showPopup(QStringLiteral("some text")); // another window of Quorvel's
        QQuickView* popup = qobject_cast<QQuickView*>(delegate->popupWindowController()->window());
        QVERIFY(popup->isVisible());
        delegate->showSettings();
        QQuickView* window = qobject_cast<QQuickView*>(delegate->settingsWindow()->window());
        QVERIFY(fp->taskbar.listed.value(window, true));

        if (byDone) {
            auto* model = window->rootObject()->property("vm").value<SettingsViewModel*>();
            QVERIFY(model);
            model->done();
        } else {
            window->close();
        }
        QVERIFY(!window->isVisible());
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Regular));
        QVERIFY(popup->isVisible());

        fp->mainQueue.advance(0.099);
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Regular));
        fp->mainQueue.advance(0.001);
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Accessory));
        QCOMPARE(fp->taskbar.listed.value(window), false);
        QVERIFY(!fp->taskbar.listed.contains(popup)); // the popup is never listed
        QVERIFY(!popup->isVisible());                 // hiding Quorvel hides all of its windows

        delegate->showSettings();
        QCOMPARE(fp->taskbar.listed.value(window), true);
        QVERIFY(window->isVisible());
    }

    void otherWindowsClosingLeaveThePolicyAlone()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->showSettings();
        delegate->showPopup(QStringLiteral("text"));
        delegate->popupWindowController()->close();
        delegate->windowWillClose(nullptr);
        fp->mainQueue.advance(1.0);
        QCOMPARE(int(delegate->activationPolicy()), int(AppDelegate::ActivationPolicy::Regular));
        QVERIFY(delegate->settingsWindow()->window()->isVisible());
    }

    void minimisedSettingsComesBack()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->showSettings();
        QQuickView* window = qobject_cast<QQuickView*>(delegate->settingsWindow()->window());
        window->showMinimized();
        delegate->showSettings();
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
        QVERIFY(window->isVisible());
    }
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
