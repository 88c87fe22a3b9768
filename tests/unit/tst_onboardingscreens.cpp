// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OnboardingViewHarness.h"

// How the onboarding screens look: the step indicator, the entrances, and a screenshot of
// every state in light and dark.
class TestOnboardingScreens : public QObject, public OnboardingViewHarness {
    Q_OBJECT

    struct MidShake {
        QImage image;
        double offset = 0;
    } m_midShake;

public Q_SLOTS:
    void grabMidShake()
    {
        QObject* shaker = sender();
        if (!m_midShake.image.isNull() || shaker->property("offset").toDouble() > -1)
            return;
        m_midShake.offset = shaker->property("offset").toDouble();
        m_midShake.image = view->grabWindow();
    }

private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The shortcut as the desktop writes it, the chosen one, in the welcome and closing
    // texts; where GNOME lets no program take keys, the welcome screen offers to set it up.
    void shortcutTexts()
    {
        platform::FakeDesktopKeybindings gnome;
        platform::Platform p = platform::current();
        p.desktopKeybindings = &gnome;
        platform::install(p); // the fake platform puts the one before back
        fp->keyboardTap.setStatus({platform::ShortcutStatus::State::BindYourself, {}, {}, {}});
        QVERIFY(open(QStringLiteral("sk-x")));
        const auto subtitle = [&] {
            return item(QStringLiteral("subtitle"))->property("text").toString();
        };
        QVERIFY2(subtitle().contains(QStringLiteral("press Ctrl+Alt+H — done.")),
                 qPrintable(subtitle()));
        QQuickItem* setUp = item(QStringLiteral("setUpShortcutButton"));
        QVERIFY(setUp && setUp->isVisible());
        QCOMPARE(setUp->property("text").toString(),
                 QStringLiteral("Set up the shortcut in GNOME"));
        QTRY_VERIFY_WITH_TIMEOUT(setUp->opacity() > 0.99, 5000);
        QVERIFY(view->grabWindow().save(
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/onboarding-welcome-gnome-set-up.png")));
        QMetaObject::invokeMethod(setUp, "clicked");
        QCOMPARE(gnome.binds, 1);
        QVERIFY(!setUp->isVisible());

        QVERIFY(
            shortcut->change(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J)));
        QVERIFY(subtitle().contains(QStringLiteral("press Ctrl+Alt+J — done.")));
        GO(3);
        QCOMPARE(subtitle(), QStringLiteral("Press Ctrl+Alt+J anywhere to Rewrite selected text."));
    }

    void header_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("counter");
        QTest::newRow("welcome") << 0 << 0 << "1 of 3";
        QTest::newRow("token") << 1 << 1 << "2 of 3";
        QTest::newRow("sample") << 2 << 2 << "3 of 3";
        QTest::newRow("closing screen: full, still 3 of 3") << 3 << 3 << "3 of 3";
    }

    void header()
    {
        QFETCH(int, step);
        QFETCH(int, filled);
        QFETCH(QString, counter);
        QVERIFY(open(QStringLiteral("sk-x")));
        GO(step);
        QCOMPARE(headerItem(QStringLiteral("stepCounter"))->property("text").toString(), counter);
        for (int i = 0; i < 3; ++i) {
            QQuickItem* capsule = headerItem(QStringLiteral("capsule%1").arg(i));
            const bool on = i < filled;
            QTRY_VERIFY_WITH_TIMEOUT(qAbs(capsule->width() - (on ? 20 : 8)) < 0.05, 5000);
            QCOMPARE(capsule->height(), 4.0);
            QTRY_COMPARE_WITH_TIMEOUT(colorOf(capsule), theme(on ? "purple" : "separator"), 5000);
        }
        const QString expected = QStringLiteral("Setup progress, step ") + counter;
        QCOMPARE(QAccessible::queryAccessibleInterface(findItem(root(), QStringLiteral("header")))
                     ->text(QAccessible::Name),
                 expected);
    }

    void entrance_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("welcome") << 0;
        QTest::newRow("token") << 1;
        QTest::newRow("sample") << 2;
        QTest::newRow("done") << 3;
    }

    void entrance()
    {
        QFETCH(int, step);
        QVERIFY(open(QStringLiteral("sk-1")));
        for (int i = 0; i < step; ++i)
            vm->advance();
        QQuickItem* s = screen();
        QQuickItem* title = findItem(s, QStringLiteral("title"));
        if (step < 3) {
            QCOMPARE(s->property("appear").toBool(), false);
            QCOMPARE(title->opacity(), 0.0);
        } else {
            QCOMPARE(s->property("checkScale").toReal(), 0.3);
            QCOMPARE(s->property("checkOpacity").toReal(), 0.0);
        }
        SETTLE();
        QTRY_COMPARE_WITH_TIMEOUT(title->opacity(), 1.0, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(s->property("appear").toBool(), true, 3000);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        const QStringList states{"welcome",       "token-empty",  "token-filled", "token-accepted",
                                 "token-shaking", "sample-empty", "sample-typed", "done"};
        for (bool dark : {false, true})
            for (const QString& s : states)
                QTest::newRow(qPrintable((dark ? QStringLiteral("dark-") : QString()) + s))
                    << s << dark;
    }

    void screenshots()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        const bool withToken =
            state == QLatin1String("token-filled") || state == QLatin1String("token-accepted") ||
            state.startsWith(QLatin1String("sample")) || state == QLatin1String("done");
        QVERIFY(open(withToken ? QStringLiteral("sk-0123456789abcdef0123") : QString()));
        const bool atRest = true; // what the user sees once everything has stopped moving
        const int step = state.startsWith(QLatin1String("token"))    ? 1
                         : state.startsWith(QLatin1String("sample")) ? 2
                         : state == QLatin1String("done")            ? 3
                                                                     : 0;
        GO(step, atRest);
        if (state == QLatin1String("token-accepted"))
            vm->validateAndAdvance();
        if (state == QLatin1String("sample-typed")) {
            view->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(view.get()));
            click(item(QStringLiteral("sampleEditor")));
            typeText(QStringLiteral("Hi all, quick one: I moved our sync to Thursday "
                                    "because the numbers are not in yet. Shout if that "
                                    "clashes with anything."));
        }
        QCOMPARE(evaluate(QStringLiteral("Theme.dark")).toBool(), dark);
        QImage shot;
        if (state == QLatin1String("token-shaking")) {
            // At the far left of the first swing, as the swing back starts.
            QObject* shaker = screen()->property("shaker").value<QObject*>();
            double offset = 0;
            auto grab = connect(shaker, SIGNAL(stepped(double)), this, SLOT(grabMidShake()));
            m_midShake = {};
            vm->validateAndAdvance();
            QTRY_VERIFY_WITH_TIMEOUT(!m_midShake.image.isNull(), 3000);
            disconnect(grab);
            shot = m_midShake.image;
            offset = m_midShake.offset;
            // How far the first swing got by then depends on how many frames were drawn in
            // its 70 ms (few under a sanitizer on a busy machine); that it went left does not.
            QVERIFY2(offset < 0, qPrintable(QString::number(offset)));
        } else {
            shot = view->grabWindow();
        }
        const qreal dpr = view->devicePixelRatio();
        QCOMPARE(shot.size(), QSize(640, 480) * dpr);
        QCOMPARE(shot.pixelColor(QPoint(3, 300) * dpr).lightness() < 128, dark);
        const QString path = QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/onboarding-%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(shot.save(path));
    }
};

QTEST_MAIN(TestOnboardingScreens)
#include "tst_onboardingscreens.moc"
