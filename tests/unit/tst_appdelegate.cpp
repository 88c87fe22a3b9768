// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "popup/PopupViewModel.h"
#include "popup/PopupWindowController.h"
#include "settings/StorageManager.h"
#include "support/FakePlatform.h"
#include "update/UpdateService.h"

#include <QMenu>
#include <QQuickView>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace keys = platform::keys;

namespace {

class RecordingUpdateService : public UpdateService {
public:
    QList<bool> checks; // the silent flag of each check
    int downloads = 0;
    bool due = false;
    void announce(bool available)
    {
        m_updateAvailable = available;
        Q_EMIT updateStatusChanged();
    }
    bool shouldCheckForUpdates() const override { return due; }
    void checkForUpdates(bool silent) override { checks.append(silent); }
    void openDownloadURL() override { ++downloads; }
};

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<RecordingUpdateService> updates;
    std::unique_ptr<AppDelegate> delegate;
    QStringList rewrites;

    void makeDelegate(const QString& token, const QStringList& examples = {})
    {
        static int n = 0;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("s%1.conf").arg(++n)),
                                        QSettings::IniFormat),
            &fp->credentials);
        if (!token.isEmpty())
            store->setApiKey(token);
        store->setExamples(examples);
        updates = std::make_unique<RecordingUpdateService>();
        delegate = std::make_unique<AppDelegate>(
            *store, *updates, platform::current(),
            [this](const QString& text, const QString&, PopupViewModel::Callbacks) {
                rewrites.append(text);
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

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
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
    // it holds no token.
    void launchWaitsForALockedKeyring_data()
    {
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<int>("policy");
        QTest::newRow("token behind the lock: tray only")
            << true << int(AppDelegate::ActivationPolicy::Accessory);
        QTest::newRow("no token behind the lock: onboarding")
            << false << int(AppDelegate::ActivationPolicy::Regular);
    }
    void launchWaitsForALockedKeyring()
    {
        QFETCH(bool, tokenStored);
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
        fp->credentials.answerHeld();
        QVERIFY(store->isApiKeyLoaded());
        QCOMPARE(int(delegate->activationPolicy()), policy);
    }

    void launchRunsADueUpdateCheckAfterTwoSeconds()
    {
        makeDelegate(QStringLiteral("tok"));
        updates->due = true;
        delegate->applicationDidFinishLaunching();
        fp->mainQueue.advance(1.99);
        QVERIFY(updates->checks.isEmpty());
        fp->mainQueue.advance(0.01);
        QCOMPARE(updates->checks, QList<bool>{true});
    }

    void menuFollowsUpdateStatus()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        const QStringList normal{"Rewrite as me  ⌃⌥H", "---", "Check for Updates…",
                                 "Settings…",          "---", "Quit Quorvel"};
        QCOMPARE(menuTitles(), normal);
        QVERIFY(!menuAction(2)->font().bold());
        QCOMPARE(menuAction(3)->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(menuAction(5)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

        menuAction(2)->trigger();
        QCOMPARE(updates->checks, QList<bool>{false});

        updates->announce(true);
        QCOMPARE(menuAction(2)->text(), QStringLiteral("Update Available!"));
        QVERIFY(menuAction(2)->font().bold());
        menuAction(2)->trigger();
        QCOMPARE(updates->downloads, 1);
        QCOMPARE(updates->checks.size(), 1);

        updates->announce(false);
        QCOMPARE(menuTitles(), normal);
        QVERIFY(!menuAction(2)->font().bold());
    }

    void shortcutFlags_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<bool>("triggers");
        const quint64 ctrlAlt = keys::FlagControl | keys::FlagOption;
        QTest::newRow("Control+Option+H") << keys::KeyH << ctrlAlt << true;
        QTest::newRow("with Caps Lock") << keys::KeyH << (ctrlAlt | keys::FlagCapsLock) << true;
        QTest::newRow("with Num Lock") << keys::KeyH << (ctrlAlt | keys::FlagNumPad) << true;
        QTest::newRow("with Shift") << keys::KeyH << (ctrlAlt | keys::FlagShift) << false;
        QTest::newRow("with Command") << keys::KeyH << (ctrlAlt | keys::FlagCommand) << false;
        QTest::newRow("Control alone") << keys::KeyH << quint64(keys::FlagControl) << false;
        QTest::newRow("Option alone") << keys::KeyH << quint64(keys::FlagOption) << false;
        QTest::newRow("another key") << keys::KeyC << ctrlAlt << false;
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

    void autoRepeatTriggersEachTime()
    {
        makeDelegate(QStringLiteral("tok"));
        delegate->applicationDidFinishLaunching();
        QSignalSpy shown(delegate.get(), &AppDelegate::popupShown);
        for (int i = 0; i < 3; ++i)
            QVERIFY(fp->keyboardTap.press(keys::KeyH, keys::FlagControl | keys::FlagOption));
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
        QPointer<QQuickView> first = delegate->popupWindowController()->window();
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
        QQuickView* second = delegate->popupWindowController()->window();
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
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
