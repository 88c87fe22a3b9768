// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "onboarding/OnboardingViewModel.h"
#include "settings/SettingsViewModel.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/ScriptedTransport.h"
#include "update/UpdateService.h"
#include "windows/QuickWindowController.h"

#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Policy = AppDelegate::ActivationPolicy;

// The onboarding window as the application shell runs it, beside the settings window.
class TestOnboardingWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<testsupport::ScriptedTransport> transport;
    std::unique_ptr<UpdateService> updates;
    std::unique_ptr<AppDelegate> delegate;

    void makeDelegate(const platform::Platform& platform = platform::current())
    {
        static int n = 0;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("w%1.conf").arg(++n)),
                                        QSettings::IniFormat),
            &fp->credentials);
        transport = std::make_unique<testsupport::ScriptedTransport>();
        updates = std::make_unique<UpdateService>(UpdateService::Dependencies{
            *store, *transport, fp->mainQueue, fp->workspace, fp->alert,
            platform::BundleInfo{{{QLatin1String(platform::BundleInfo::versionKey), "1.0"}}}});
        delegate = std::make_unique<AppDelegate>(*store, *updates, platform);
    }
    QQuickView* onboardingWindow() const
    {
        return delegate->onboardingWindow()
                   ? qobject_cast<QQuickView*>(delegate->onboardingWindow()->window())
                   : nullptr;
    }
    QQuickView* settingsWindow() const
    {
        return delegate->settingsWindow()
                   ? qobject_cast<QQuickView*>(delegate->settingsWindow()->window())
                   : nullptr;
    }
    OnboardingViewModel* model() const
    {
        QQuickView* window = onboardingWindow();
        return window ? window->rootObject()->property("vm").value<OnboardingViewModel*>()
                      : nullptr;
    }
    // "none" (no window), "shown" or "hidden".
    static QString stateOf(QQuickView* window)
    {
        return !window               ? QStringLiteral("none")
               : window->isVisible() ? QStringLiteral("shown")
                                     : QStringLiteral("hidden");
    }

private Q_SLOTS:
    void init() { fp = std::make_unique<testsupport::FakePlatform>(); }
    void cleanup()
    {
        delegate.reset();
        updates.reset();
        transport.reset();
        store.reset();
        fp.reset();
    }

    void theWindow()
    {
        makeDelegate();
        delegate->applicationDidFinishLaunching();
        QQuickView* window = onboardingWindow();
        QVERIFY(window);
        QVERIFY(delegate->onboardingWindow()->isReady());
        QVERIFY(window->isVisible());
        QCOMPARE(window->title(), QStringLiteral("Quorvel"));
        QCOMPARE(window->size(), QSize(640, 480));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->type(), Qt::Window);
        QVERIFY(window->flags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(window->flags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->flags() & Qt::FramelessWindowHint)); // the window manager decorates it
        const QRect area = window->screen()->availableGeometry();
        // Centred, give or take the frame: it is placed before the window manager frames it.
        const QPoint offCentre = window->frameGeometry().center() - area.center();
        QVERIFY(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2);
        QCOMPARE(int(delegate->activationPolicy()), int(Policy::Regular));
        QVERIFY(fp->taskbar.listed.value(window, true));
    }

    // The settings window runs on the platform its delegate was given, not on the one the
    // process installed: Paste reads the delegate's clipboard, the pause that ends a token's
    // edit runs on the delegate's queue. Closing the window gives the keyring a token typed
    // just before, without waiting for the pause.
    void settingsRunOnTheDelegatesPlatform()
    {
        platform::FakePasteboard pasteboard;
        platform::FakeMainQueue queue;
        platform::Platform own = platform::current();
        own.pasteboard = &pasteboard;
        own.mainQueue = &queue;
        makeDelegate(own);
        delegate->showSettings();
        QVERIFY(settingsWindow());
        auto* vm = settingsWindow()->rootObject()->property("vm").value<SettingsViewModel*>();
        QVERIFY(vm);
        auto inKeyring = [this] {
            return fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount));
        };

        pasteboard.setText(QStringLiteral("sk-delegate"));
        fp->pasteboard.setText(QStringLiteral("sk-global"));
        vm->pasteFromClipboard();
        QVERIFY2(store->apiKey() == QStringLiteral("sk-delegate"), "read another clipboard");

        vm->setApiKey(QStringLiteral("sk-typed")); // what the field does at each key
        fp->mainQueue.advance(10);
        QVERIFY(inKeyring() == QStringLiteral("sk-delegate"));
        queue.advance(SettingsViewModel::keySettleSeconds);
        QVERIFY2(inKeyring() == QStringLiteral("sk-typed"), "the pause ran on another queue");

        vm->setApiKey(QStringLiteral("sk-typed-then-closed"));
        settingsWindow()->close();
        QVERIFY2(inKeyring() == QStringLiteral("sk-typed-then-closed"),
                 "closing the window left the token unwritten");
    }

    // What the user and the clock do, and where the windows and the policy end up. Events:
    // launch, finish (through to Finish setup), finish-again, advance (one step of the flow),
    // close-onboarding, close-settings, settings, onboarding (showOnboarding), reopen,
    // wait:SECONDS; checks along the way: onboarding?STATE, settings?STATE, policy?regular|
    // accessory, step?N.
    void windowsAndPolicy_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("onboarding");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("policy");
        const int regular = int(Policy::Regular);
        const int accessory = int(Policy::Accessory);

        QTest::newRow("no token at launch: onboarding shown, policy regular")
            << QStringList{"launch"} << "shown"
            << "none" << regular;
        QTest::newRow("completion: window gone 0.3 s after the callback, tray only")
            << QStringList{"launch",    "finish",           "wait:1.6",       "onboarding?shown",
                           "wait:0.29", "onboarding?shown", "policy?regular", "wait:0.01"}
            << "none"
            << "none" << accessory;
        QTest::newRow("a double Finish completes once and the second completion is harmless")
            << QStringList{"launch",   "finish",          "wait:0.5", "finish-again",
                           "wait:1.4", "onboarding?none", "wait:0.5", "wait:2"}
            << "none"
            << "none" << accessory;
        QTest::newRow("closed early: tray only 0.1 s later; reopened as it was")
            << QStringList{"launch",         "advance",    "close-onboarding", "wait:0.099",
                           "policy?regular", "wait:0.001", "policy?accessory", "onboarding?hidden",
                           "reopen",         "step?1"}
            << "shown"
            << "none" << regular;
        QTest::newRow("settings closed while onboarding is open: onboarding stays")
            << QStringList{"launch", "settings", "close-settings", "wait:1"} << "shown"
            << "hidden" << regular;
        QTest::newRow("then onboarding closed too: tray only, all hidden")
            << QStringList{"launch", "settings",         "close-settings",
                           "wait:1", "close-onboarding", "wait:0.1"}
            << "hidden"
            << "hidden" << accessory;
        QTest::newRow("onboarding closed while settings is open: settings stays")
            << QStringList{"launch", "settings", "close-onboarding", "wait:1"} << "hidden"
            << "shown" << regular;
        QTest::newRow("completed while settings is open: settings stays")
            << QStringList{"launch", "settings", "finish", "wait:1.9"} << "none"
            << "shown" << regular;
        QTest::newRow("closed and shown again within 0.1 s: not hidden")
            << QStringList{"launch", "close-onboarding", "onboarding", "wait:0.5"} << "shown"
            << "none" << regular;
        QTest::newRow("started again after completion: Settings")
            << QStringList{"launch", "finish", "wait:1.9", "reopen"} << "none"
            << "shown" << regular;
        QTest::newRow("started again mid-way: the onboarding, not Settings")
            << QStringList{"launch", "close-onboarding", "wait:0.1", "reopen"} << "shown"
            << "none" << regular;
        QTest::newRow("onboarding shown after completion: a fresh window and flow")
            << QStringList{"launch", "advance", "finish", "wait:1.9", "onboarding", "step?0"}
            << "shown"
            << "none" << regular;
    }
    void windowsAndPolicy()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, onboarding);
        QFETCH(QString, settings);
        QFETCH(int, policy);
        makeDelegate();
        for (const QString& event : events) {
            const QString arg = event.section(QLatin1Char(':'), 1).section(QLatin1Char('?'), 0);
            const QString check = event.section(QLatin1Char('?'), 1);
            if (event == QLatin1String("launch")) {
                delegate->applicationDidFinishLaunching();
            } else if (event == QLatin1String("finish") || event == QLatin1String("finish-again")) {
                OnboardingViewModel* vm = model();
                QVERIFY(vm);
                while (vm->currentStep() < OnboardingStep::AddSample)
                    vm->advance();
                vm->finishOnboarding();
            } else if (event == QLatin1String("advance")) {
                model()->advance();
            } else if (event == QLatin1String("close-onboarding")) {
                onboardingWindow()->close();
            } else if (event == QLatin1String("close-settings")) {
                settingsWindow()->close();
            } else if (event == QLatin1String("settings")) {
                delegate->showSettings();
            } else if (event == QLatin1String("onboarding")) {
                delegate->showOnboarding();
            } else if (event == QLatin1String("reopen")) {
                delegate->reopen();
            } else if (event.startsWith(QLatin1String("wait:"))) {
                fp->mainQueue.advance(arg.toDouble());
            } else if (event.startsWith(QLatin1String("onboarding?"))) {
                QVERIFY2(stateOf(onboardingWindow()) == check, qPrintable(event));
            } else if (event.startsWith(QLatin1String("settings?"))) {
                QVERIFY2(stateOf(settingsWindow()) == check, qPrintable(event));
            } else if (event.startsWith(QLatin1String("policy?"))) {
                const Policy expected =
                    check == QLatin1String("regular") ? Policy::Regular : Policy::Accessory;
                QVERIFY2(delegate->activationPolicy() == expected, qPrintable(event));
            } else if (event.startsWith(QLatin1String("step?"))) {
                QVERIFY2(model() && int(model()->currentStep()) == check.toInt(),
                         qPrintable(event));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
            }
        }
        QCOMPARE(stateOf(onboardingWindow()), onboarding);
        QCOMPARE(stateOf(settingsWindow()), settings);
        QCOMPARE(int(delegate->activationPolicy()), policy);
        if (QQuickView* window = onboardingWindow())
            QCOMPARE(fp->taskbar.listed.value(window, true), policy == int(Policy::Regular));
    }
};

QTEST_MAIN(TestOnboardingWindow)
#include "tst_onboardingwindow.moc"
