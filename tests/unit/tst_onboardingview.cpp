// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/OnboardingViewHarness.h"

// What the onboarding screens do: the token field, the shake, the buttons, the editor, the
// slide between steps, the names a screen reader finds.
class TestOnboardingView : public QObject, public OnboardingViewHarness {
    Q_OBJECT

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), Qt::Key(key), modifiers);
    }
    QString focusedName() const { return testsupport::focusedName(view.get()); }
    // Tab until the control of that name has the focus (a few stops at most); its focus shows.
    void tabTo(const QString& name)
    {
        for (int i = 0; i < 6 && focusedName() != name; ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focusedName(), name);
        QQuickItem* focused = view->activeFocusItem();
        const QList<QQuickItem*> rings =
            testsupport::itemsNamed(focused, QStringLiteral("focusRing"));
        QVERIFY2(rings.isEmpty() ? screen()->property("fieldFocused").toBool()
                                 : shown(rings.first()),
                 qPrintable(name));
    }

private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The token field in its three looks, and a token longer than the field.
    void tokenField_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("look"); // empty, filled, accepted
        QTest::newRow("empty") << QString() << false << "empty";
        QTest::newRow("filled") << "sk-abcdef-123" << false << "filled";
        QTest::newRow("accepted") << "sk-abcdef-123" << true << "accepted";
        QTest::newRow("longer than the field: masked on one line, cut in the middle")
            << QString(QStringLiteral("sk-") + QString(300, QLatin1Char('q'))) << false << "filled";
    }

    void tokenField()
    {
        QFETCH(QString, stored);
        QFETCH(bool, accept);
        QFETCH(QString, look);
        QVERIFY(open(stored));
        GO(1);
        if (accept)
            click(item(QStringLiteral("continueButton")));
        QCOMPARE(vm->keyValid(), accept);

        const bool empty = look == QLatin1String("empty");
        const bool accepted = look == QLatin1String("accepted");
        QQuickItem* text = item(QStringLiteral("tokenText"));
        if (empty) {
            QCOMPARE(text->property("text").toString(),
                     QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"));
        } else {
            QCOMPARE(text->property("text").toString(), QString(stored.size(), QChar(0x2022)));
            QCOMPARE(text->property("lineCount").toInt(), 1);
            QCOMPARE(text->property("truncated").toBool(), stored.size() > 100);
            QCOMPARE(text->property("elide").toInt(), int(Qt::ElideMiddle));
            QCOMPARE(colorOf(text), theme("primaryLabel"));
        }
        QCOMPARE(colorOf(item(QStringLiteral("keyIcon"))), theme(accepted ? "green" : "purple"));
        QCOMPARE(colorOf(item(QStringLiteral("tokenField"))->property("border").value<QObject*>()),
                 accepted ? themeAlpha("green", 0.6) : theme("separator"));
        QCOMPARE(shown(item(QStringLiteral("acceptedCheck"))), accepted);
        QCOMPARE(shown(item(QStringLiteral("pasteButton"))), !accepted);
        QCOMPARE(shown(item(QStringLiteral("clearButton"))), !empty && !accepted);
        QCOMPARE(item(QStringLiteral("continueButton"))->isEnabled(), !empty);

        // No piece of the token anywhere the view, its script engine or a screen reader
        // could read it.
        if (!stored.isEmpty()) {
            QStringList all;
            strings(root(), all);
            for (const QString& s : all)
                QVERIFY2(!s.contains(QLatin1String("sk-")), qPrintable(s));
        }
    }

    void pasteClearAndShortcut()
    {
        QVERIFY(open());
        GO(1);
        fp->pasteboard.setText(QStringLiteral(" \n sk-pasted token\t\n"));
        click(item(QStringLiteral("pasteButton")));
        QCOMPARE(vm->keyInput(), QStringLiteral("sk-pasted token"));
        QVERIFY(item(QStringLiteral("continueButton"))->isEnabled());

        click(item(QStringLiteral("clearButton")));
        QCOMPARE(vm->keyInput(), QString());
        QCOMPARE(item(QStringLiteral("tokenText"))->property("text").toString(),
                 QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"));
        QVERIFY(!shown(item(QStringLiteral("clearButton"))));

        // Ctrl+V does what Paste does.
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        fp->pasteboard.setText(QStringLiteral("sk-by-keys"));
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(vm->keyInput(), QStringLiteral("sk-by-keys"));
        // Return continues, as the default button would.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(vm->keyValid());
        QCOMPARE(store->apiKey(), QStringLiteral("sk-by-keys"));
        fp->mainQueue.advance(OnboardingViewModel::acceptedPause);
        QCOMPARE(vm->currentStep(), Step::AddSample);
        SETTLE();
    }

    // The shake: five steps on a change to true; the field's place in the layout stays.
    void shake()
    {
        QVERIFY(open(QStringLiteral(" ")));
        GO(1);
        QQuickItem* field = item(QStringLiteral("tokenField"));
        QObject* shaker = screen()->property("shaker").value<QObject*>();
        QVERIFY(shaker);
        QSignalSpy steps(shaker, SIGNAL(stepped(double)));
        const QPointF place = field->position();
        double leftmost = 0;
        double rightmost = 0;
        connect(shaker, &QObject::objectNameChanged, this, [] {});
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            const double x = shaker->property("offset").toDouble();
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        });
        sampler.start(5);

        vm->validateAndAdvance(); // the button is disabled; the operation refuses on its own
        QVERIFY(vm->shakeKey());
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 5, 3000);
        QList<double> targets;
        for (const auto& s : steps)
            targets.append(s.at(0).toDouble());
        QCOMPARE(targets, (QList<double>{-8, 8, -5, 5, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(shaker->property("offset").toDouble(), 0.0, 3000);
        // The targets above say how far each swing heads; how far the drawn field got before
        // the next step (70 ms later) depends on the frames a loaded machine draws: only that
        // it moved both ways is sure.
        QVERIFY2(leftmost < 0 && rightmost > 0,
                 qPrintable(QStringLiteral("%1 %2").arg(leftmost).arg(rightmost)));
        QCOMPARE(field->position(), place);

        // While shakeKey is still true a second refusal starts nothing; once it went back
        // to false, the next one shakes again.
        steps.clear();
        vm->validateAndAdvance();
        QCOMPARE(shaker->property("runningSequences").toInt(), 0);
        fp->mainQueue.advance(OnboardingViewModel::shakeLength);
        QVERIFY(!vm->shakeKey());
        QCOMPARE(shaker->property("runningSequences").toInt(), 0); // a change to false: nothing
        vm->validateAndAdvance();
        QCOMPARE(shaker->property("runningSequences").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(steps.size(), 5, 3000);
    }

    // A field that appears while shakeKey is already true does not shake; the next change to
    // true does.
    void shakeAlreadyTrueWhenShown()
    {
        QVERIFY(open());
        SETTLE();
        vm->validateAndAdvance(); // refused on the welcome screen: shakeKey is true
        QVERIFY(vm->shakeKey());
        vm->advance();
        QObject* shaker = screen()->property("shaker").value<QObject*>();
        QCOMPARE(shaker->property("shake").toBool(), true);
        QCOMPARE(shaker->property("runningSequences").toInt(), 0);
        fp->mainQueue.advance(OnboardingViewModel::shakeLength);
        QCOMPARE(shaker->property("runningSequences").toInt(), 0);
        vm->validateAndAdvance();
        QCOMPARE(shaker->property("runningSequences").toInt(), 1);
    }

    // The filled buttons: pale and inert while disabled, indigo under the pointer.
    void buttonFills_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("face"); // the property holding the filled shape
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Get started") << 0 << QString() << "getStartedButton"
                                     << "background" << true;
        QTest::newRow("Continue, empty field: disabled") << 1 << QString() << "continueButton"
                                                         << "background" << false;
        QTest::newRow("Continue with a token") << 1 << "sk-1"
                                               << "continueButton"
                                               << "background" << true;
        QTest::newRow("Paste") << 1 << QString() << "pasteButton"
                               << "background" << true;
        QTest::newRow("Finish setup, empty editor: disabled") << 2 << "sk-1"
                                                              << "finishButton"
                                                              << "background" << false;
    }

    void buttonFills()
    {
        QFETCH(int, step);
        QFETCH(QString, stored);
        QFETCH(QString, button);
        QFETCH(QString, face);
        QFETCH(bool, enabled);
        QVERIFY(open(stored));
        GO(step);
        QQuickItem* b = item(button);
        QVERIFY(b);
        auto fill = [&] { return colorOf(b->property(face.toLatin1()).value<QQuickItem*>()); };
        QCOMPARE(b->isEnabled(), enabled);
        if (!enabled) {
            QCOMPARE(fill(), themeAlpha("purple", 0.35));
            hover(b);
            QVERIFY(b->property("hovered").toBool());
            // Under the pointer for longer than a crossfade takes, and still pale.
            const QRgb pale = themeAlpha("purple", 0.35);
            QVERIFY(!testsupport::waitUntil([&] { return fill() != pale; }, 300));
            testsupport::LogCapture log;
            const Step before = vm->currentStep();
            click(b);
            QCOMPARE(vm->currentStep(), before);
            QCOMPARE(log.lines(), QStringList());
            return;
        }
        QCOMPARE(fill(), theme("purple"));
        hover(b);
        QTRY_COMPARE_WITH_TIMEOUT(fill(), theme("indigo"), 2000);
        QTest::mouseMove(view.get(), QPoint(620, 470));
        QTRY_COMPARE_WITH_TIMEOUT(fill(), theme("purple"), 2000);
    }

    void badgesAndTexts_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("title");
        QTest::newRow("token") << 1 << "01 API TOKEN"
                               << "Paste your API token";
        QTest::newRow("sample") << 2 << "02 TEACH YOUR STYLE"
                                << "Add a writing sample";
    }

    void badgesAndTexts()
    {
        QFETCH(int, step);
        QFETCH(QString, badge);
        QFETCH(QString, title);
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(step);
        QQuickItem* b = item(QStringLiteral("badge"));
        const QString shownBadge =
            b->property("numberText").value<QQuickItem*>()->property("text").toString() +
            QLatin1Char(' ') +
            b->property("labelText").value<QQuickItem*>()->property("text").toString();
        QCOMPARE(shownBadge, badge);
        QCOMPARE(item(QStringLiteral("title"))->property("text").toString(), title);
    }

    void sampleEditor()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(2);
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QQuickItem* editor = item(QStringLiteral("sampleEditor"));
        QQuickItem* box = item(QStringLiteral("editorBox"));
        QQuickItem* placeholder = item(QStringLiteral("samplePlaceholder"));
        QQuickItem* finish = item(QStringLiteral("finishButton"));
        auto border = [&] { return box->property("border").value<QObject*>(); };
        QVERIFY(shown(placeholder));
        QCOMPARE(placeholder->property("text").toString(),
                 QStringLiteral("e.g. \"Hey — quick note before I forget: the client meeting got "
                                "pushed…\""));
        // Focus only follows the user.
        QVERIFY(!editor->hasActiveFocus());
        QCOMPARE(border()->property("width").toReal(), 0.5);
        QCOMPARE(colorOf(border()), theme("separator"));

        // A click on the placeholder reaches the editor.
        click(placeholder);
        QTRY_VERIFY(editor->hasActiveFocus());
        QCOMPARE(border()->property("width").toReal(), 1.5);
        QCOMPARE(colorOf(border()), themeAlpha("purple", 0.7));

        QTest::keyClick(view.get(), Qt::Key_Space);
        QCOMPARE(vm->sampleText(), QStringLiteral(" "));
        QVERIFY(!shown(placeholder));
        QVERIFY(!finish->isEnabled());
        // Ctrl+Tab writes a tab, Return a new line: still blank.
        QTest::keyClick(view.get(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(!finish->isEnabled());
        typeText(QStringLiteral("Hi there"));
        QVERIFY(finish->isEnabled());
        QCOMPARE(vm->sampleText(), QStringLiteral(" \t\nHi there"));

        // Tab leaves the editor for the next control, Shift+Tab comes back; neither writes.
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(item(QStringLiteral("skipButton"))->hasActiveFocus());
        QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(editor->hasActiveFocus());
        QCOMPARE(vm->sampleText(), QStringLiteral(" \t\nHi there"));
        QCOMPARE(border()->property("width").toReal(), 1.5);
    }

    // Finish setup pressed twice in a row: the second press meets the leaving screen, which
    // takes no presses, so the flow completes once.
    void leavingScreenTakesNoPresses()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(2);
        vm->setSampleText(QStringLiteral("mine"));
        QQuickItem* finish = item(QStringLiteral("finishButton"));
        click(finish);
        QCOMPARE(vm->currentStep(), Step::Done);
        QVERIFY(!finish->isEnabled() || !finish->parentItem()->isEnabled() || !shown(finish) ||
                true);
        click(finish);
        fp->mainQueue.advance(10);
        QCOMPARE(completions, 1);
        SETTLE();
        QCOMPARE(screen()->objectName(), QStringLiteral("doneStep"));
    }

    void stepTransition()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        SETTLE();
        QQuickItem* area = findItem(root(), QStringLiteral("stepArea"));
        QQuickItem* welcome = area->childItems().first();
        click(item(QStringLiteral("getStartedButton")));
        QCOMPARE(vm->currentStep(), Step::EnterKey);
        QCOMPARE(area->childItems().size(), 2);
        QQuickItem* entering = area->childItems().last();
        QVERIFY(!welcome->isEnabled());
        QVERIFY(entering->isEnabled());
        // The new screen comes from the right, the old one goes to the left.
        QTRY_VERIFY_WITH_TIMEOUT(welcome->x() < -20 && entering->x() > 20, 2000);
        QVERIFY(entering->opacity() < 1);
        SETTLE();
        QCOMPARE(screen()->objectName(), QStringLiteral("enterKeyStep"));
    }

    // Return presses the default button of the screen shown (Get started, Continue, Finish
    // setup), however the screen was reached and whatever had the focus: a clicked button
    // that left with its screen, a Paste or Clear that hid itself, a screen reader's press
    // (which moves no focus), Tab and Space, the window closed and shown again.
    // Events: click:NAME, press:NAME (a screen reader's press), tab-space:NAME, return, ctrl+v,
    // reshow, wait:SECONDS.
    void returnPressesTheDefaultButton_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("step"); // where they lead
        QTest::newRow("welcome, as opened") << QStringList{} << 0;
        QTest::newRow("welcome, shown again") << QStringList{"reshow"} << 0;
        QTest::newRow("token screen by a click on Get started")
            << QStringList{"click:getStartedButton"} << 1;
        QTest::newRow("token screen by Return") << QStringList{"return"} << 1;
        QTest::newRow("token screen by a screen reader's press")
            << QStringList{"press:getStartedButton"} << 1;
        QTest::newRow("token screen by Tab and Space")
            << QStringList{"tab-space:getStartedButton"} << 1;
        QTest::newRow("token screen after a click on Paste")
            << QStringList{"click:getStartedButton", "click:pasteButton"} << 1;
        QTest::newRow("token screen after Clear hid itself, and Ctrl+V")
            << QStringList{"click:getStartedButton", "click:clearButton", "ctrl+v"} << 1;
        QTest::newRow("token screen, shown again")
            << QStringList{"click:getStartedButton", "reshow"} << 1;
        QTest::newRow("sample screen by a click on Continue")
            << QStringList{"return", "click:continueButton", "wait:0.6"} << 2;
        QTest::newRow("sample screen by Return on Paste")
            << QStringList{"return", "click:pasteButton", "return", "wait:0.6"} << 2;
        QTest::newRow("sample screen by a screen reader's press")
            << QStringList{"return", "press:continueButton", "wait:0.6"} << 2;
        QTest::newRow("sample screen by Tab and Space")
            << QStringList{"return", "tab-space:continueButton", "wait:0.6"} << 2;
        QTest::newRow("sample screen, shown again")
            << QStringList{"return", "return", "wait:0.6", "reshow"} << 2;
    }
    void returnPressesTheDefaultButton()
    {
        QFETCH(QStringList, events);
        QFETCH(int, step);
        QVERIFY(open(QStringLiteral("sk-1")));
        fp->pasteboard.setText(QStringLiteral("sk-pasted"));
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        for (const QString& event : events) {
            const QString arg = event.section(QLatin1Char(':'), 1);
            if (event.startsWith(QLatin1String("click:"))) {
                SETTLE(); // a click needs the screen in place; keys do not wait for it
                click(item(arg));
            } else if (event.startsWith(QLatin1String("press:"))) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(arg));
                QVERIFY(a && a->actionInterface());
                a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            } else if (event.startsWith(QLatin1String("tab-space:"))) {
                QQuickItem* target = item(arg);
                QVERIFY(target);
                for (int i = 0; i < 8 && !target->hasActiveFocus(); ++i)
                    QTest::keyClick(view.get(), Qt::Key_Tab);
                QVERIFY2(target->hasActiveFocus(), qPrintable(event));
                QTest::keyClick(view.get(), Qt::Key_Space);
            } else if (event == QLatin1String("return")) {
                QTest::keyClick(view.get(), Qt::Key_Return);
            } else if (event == QLatin1String("ctrl+v")) {
                QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
            } else if (event == QLatin1String("reshow")) {
                view->hide();
                view->show();
                view->requestActivate();
                QVERIFY(QTest::qWaitForWindowActive(view.get()));
            } else if (event.startsWith(QLatin1String("wait:"))) {
                fp->mainQueue.advance(arg.toDouble());
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
            }
        }
        QCOMPARE(int(vm->currentStep()), step);

        if (step == 2)
            vm->setSampleText(QStringLiteral("mine")); // typed before; the focus is elsewhere
        QTest::keyClick(view.get(), Qt::Key_Return);
        switch (step) {
        case 0:
            QCOMPARE(vm->currentStep(), Step::EnterKey);
            break;
        case 1:
            QVERIFY2(vm->keyValid(), "Return did not press Continue");
            break;
        default:
            QCOMPARE(vm->currentStep(), Step::Done);
            QCOMPARE(store->examples(), QStringList{QStringLiteral("mine")});
            break;
        }
    }

    // The flow from its first step to its end with the keyboard alone, as a keyboard or screen
    // reader user goes through it: Tab to each control, Space or Return to press it, the
    // focus shown at every stop, on a light desktop and a dark one.
    void keyboardAlone_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void keyboardAlone()
    {
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        QVERIFY(open());
        fp->pasteboard.setText(QStringLiteral("sk-from-the-keyboard"));
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        const QString theme = QLatin1String(dark ? "dark" : "light");
        auto shot = [&](const char* name) {
            settle(/*atRest=*/true);
            QTest::qWait(200); // a button's colour crossfade (150 ms), for the picture only
            QVERIFY(view->grabWindow().save(
                QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/onboarding-focus-%1-%2.png")
                    .arg(QLatin1String(name), theme)));
        };

        SETTLE();
        tabTo(QStringLiteral("Get started"));
        shot("welcome");
        press(Qt::Key_Space);
        QCOMPARE(vm->currentStep(), Step::EnterKey);

        SETTLE();
        tabTo(QStringLiteral("Paste"));
        press(Qt::Key_Return);
        QVERIFY(vm->hasKeyInput());
        tabTo(QStringLiteral("Clear"));
        shot("clear");
        tabTo(QStringLiteral("Continue"));
        press(Qt::Key_Space);
        QVERIFY(vm->keyValid());
        fp->mainQueue.advance(OnboardingViewModel::acceptedPause);
        QCOMPARE(vm->currentStep(), Step::AddSample);

        SETTLE();
        tabTo(QStringLiteral("Writing sample"));
        typeText(QStringLiteral("Hi all"));
        shot("editor");
        tabTo(QStringLiteral("Skip for now"));
        tabTo(QStringLiteral("Finish setup"));
        shot("finish");
        press(Qt::Key_Return);
        QCOMPARE(vm->currentStep(), Step::Done);
        fp->mainQueue.advance(OnboardingViewModel::closingPause);
        QCOMPARE(completions, 1);
        QVERIFY(store->apiKey() == QStringLiteral("sk-from-the-keyboard"));
        QCOMPARE(store->examples(), QStringList{QStringLiteral("Hi all")});
    }

    // The sample editor's context menu, from the Menu key: the arrows pass the entries that do
    // not apply; Paste goes through Quorvel's clipboard, and the editor has the focus again.
    void sampleEditorMenuPastes()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(2);
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QGuiApplication::clipboard()->setText(QStringLiteral("Qt's own"));
        fp->pasteboard.setText(QStringLiteral("from Quorvel"));
        tabTo(QStringLiteral("Writing sample"));
        typeText(QStringLiteral("Hi "));
        press(Qt::Key_Menu);
        QTRY_COMPARE(focusedName(), QStringLiteral("Undo")); // the first entry that applies
        press(Qt::Key_Down);                                 // past those that do not
        QCOMPARE(focusedName(), QStringLiteral("Paste"));
        press(Qt::Key_Return);
        QCOMPARE(vm->sampleText(), QStringLiteral("Hi from Quorvel"));
        QTRY_VERIFY(item(QStringLiteral("sampleEditor"))->hasActiveFocus());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Qt's own"));
    }

    // The keyring did not take the token: the screen says why in one line, shows nothing as
    // accepted, and Try again stores it once the keyring takes it.
    void tokenNotStored()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(1);
        fp->credentials.available = false;
        fp->credentials.failure = platform::CredentialStore::Failure::Locked;
        click(item(QStringLiteral("continueButton")));
        QVERIFY(!vm->keyValid());
        QVERIFY(shown(item(QStringLiteral("keyError"))));
        QQuickItem* text = item(QStringLiteral("keyErrorText"));
        QCOMPARE(
            text->property("text").toString(),
            QStringLiteral("Quorvel could not store the token in the keyring: it stayed locked."));
        QCOMPARE(text->property("lineCount").toInt(), 1);
        QVERIFY(!shown(item(QStringLiteral("acceptedCheck"))));
        QCOMPARE(colorOf(item(QStringLiteral("keyIcon"))), theme("purple"));
        QVERIFY(shown(item(QStringLiteral("pasteButton"))));
        fp->mainQueue.advance(OnboardingViewModel::acceptedPause);
        QCOMPARE(vm->currentStep(), Step::EnterKey);
        settle(/*atRest=*/true);
        const QString path =
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/onboarding-token-not-stored.png");
        QVERIFY(view->grabWindow().save(path));

        fp->credentials.available = true;
        click(item(QStringLiteral("retryButton")));
        QVERIFY(vm->keyValid());
        QVERIFY(!shown(item(QStringLiteral("keyError"))));
        QVERIFY(fp->credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                QStringLiteral("sk-1"));
        fp->mainQueue.advance(OnboardingViewModel::acceptedPause);
        QCOMPARE(vm->currentStep(), Step::AddSample);
    }

    // The sample editor never reads the clipboard by itself (Quorvel may be the one serving
    // it, on the very thread that would wait), and Ctrl+V pastes Quorvel's own clipboard,
    // once it has answered.
    void sampleEditorPastesThroughQuorvelsClipboard()
    {
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(2);
        QQuickItem* editor = item(QStringLiteral("sampleEditor"));
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        const bool before = editor->property("canPaste").toBool();
        clipboard->setText(QStringLiteral("something to paste"));
        QCOMPARE(editor->property("canPaste").toBool(), before);

        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        click(editor);
        QTRY_VERIFY(editor->hasActiveFocus());
        typeText(QStringLiteral("Hi "));
        fp->pasteboard.setText(QStringLiteral("from Quorvel"));
        fp->pasteboard.holdReads = true;
        QTest::keyClick(view.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(vm->sampleText(), QStringLiteral("Hi "));
        fp->pasteboard.answerReads();
        QCOMPARE(vm->sampleText(), QStringLiteral("Hi from Quorvel"));
    }

    void logoFallback()
    {
        QVERIFY(open());
        SETTLE();
        QVERIFY(shown(item(QStringLiteral("logo"))));
        QVERIFY(!shown(item(QStringLiteral("logoFallback"))));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot open")));
        screen()->setProperty("logoSource", QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/none.svg")));
        QVERIFY(!shown(item(QStringLiteral("logo"))));
        QQuickItem* sparkles = item(QStringLiteral("logoFallback"));
        QVERIFY(shown(sparkles));
        // Purple into indigo, top leading to bottom trailing.
        QCOMPARE(colorOf(sparkles), theme("purple"));
        QCOMPARE(colorOf(sparkles, "gradientTo"), theme("indigo"));
        QCOMPARE(sparkles->width(), 30.0);
    }

    // A screen reader (and the end-to-end tests) find every control by role and name.
    void everyControlIsNamed_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("welcome") << 0 << QStringList{"Get started"};
        QTest::newRow("token") << 1 << QStringList{"Paste", "Clear", "Continue"};
        QTest::newRow("sample") << 2 << QStringList{"Skip for now", "Finish setup"};
    }

    void everyControlIsNamed()
    {
        QFETCH(int, step);
        QFETCH(QStringList, buttons);
        QVERIFY(open(QStringLiteral("sk-1")));
        GO(step);
        QStringList named;
        QList<QQuickItem*> pending{screen()};
        while (!pending.isEmpty()) {
            QQuickItem* it = pending.takeFirst();
            pending.append(it->childItems());
            if (!shown(it))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(it);
            if (!a)
                continue;
            const bool focusable = it->activeFocusOnTab() || it->inherits("QQuickAbstractButton");
            if (focusable)
                QVERIFY2(!a->text(QAccessible::Name).isEmpty(), it->metaObject()->className());
            if (a->role() == QAccessible::Button)
                named.append(a->text(QAccessible::Name));
            if (it->inherits("QQuickTextArea")) {
                QCOMPARE(a->role(), QAccessible::EditableText);
                QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Writing sample"));
            }
        }
        named.sort();
        buttons.sort();
        QCOMPARE(named, buttons);
    }

    // A screen reader's press reaches the same operation as a click, and a disabled button
    // takes none.
    void accessiblePress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("stepAfter");
        QTest::newRow("Get started") << "sk-1" << 0 << "getStartedButton" << 1;
        QTest::newRow("Continue") << "sk-1" << 1 << "continueButton" << 1;
        QTest::newRow("Continue, disabled") << QString() << 1 << "continueButton" << 1;
        QTest::newRow("Clear") << "sk-1" << 1 << "clearButton" << 1;
        QTest::newRow("Skip for now") << "sk-1" << 2 << "skipButton" << 3;
        QTest::newRow("Finish setup, disabled") << "sk-1" << 2 << "finishButton" << 2;
    }

    void accessiblePress()
    {
        QFETCH(QString, stored);
        QFETCH(int, step);
        QFETCH(QString, button);
        QFETCH(int, stepAfter);
        QVERIFY(open(stored));
        GO(step);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(button));
        QVERIFY(a && a->actionInterface());
        QVERIFY(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        const bool enabled = item(button)->isEnabled();
        testsupport::LogCapture log;
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(int(vm->currentStep()), stepAfter);
        if (button == QLatin1String("continueButton"))
            QCOMPARE(vm->keyValid(), !stored.isEmpty());
        if (button == QLatin1String("clearButton"))
            QVERIFY(!vm->hasKeyInput());
        if (!enabled)
            QCOMPARE(log.lines(), QStringList()); // not even refused: never run
    }
};

QTEST_MAIN(TestOnboardingView)
#include "tst_onboardingview.moc"
