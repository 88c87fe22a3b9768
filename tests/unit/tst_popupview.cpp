// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupViewModel.h"
#include "support/FakePlatform.h"
#include "support/QuickItems.h"
#include "support/ScriptedRewriteClient.h"
#include "support/ToneChoices.h"
#include "views/ui/ControlAccessibility.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using State = PopupViewModel::State;

using testsupport::itemsNamed;
using testsupport::shown;

class TestPopupView : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<testsupport::ScriptedRewriteClient> scripted;
    std::unique_ptr<PopupViewModel> vm;
    std::unique_ptr<QQuickView> view;

    // Loads the view for a selection; shows it unless told not to.
    bool open(const QString& original, bool show = true, const QString& notice = {},
              const QList<Tone>& tones = {})
    {
        PopupViewModel::Wiring wiring = scripted->wiring();
        wiring.notice = notice;
        wiring.tones = tones;
        vm = std::make_unique<PopupViewModel>(original, std::move(wiring));
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(360, 500);
        view->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/PopupView.qml")));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError& e : view->errors())
                qWarning() << e.toString();
            return false;
        }
        if (show) {
            view->show();
            if (!QTest::qWaitForWindowExposed(view.get()))
                return false;
        }
        return true;
    }

    QQuickItem* root() const { return view->rootObject(); }
    QQuickItem* item(const QString& name) const
    {
        const auto found = itemsNamed(root(), name);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString textOf(const QString& name) const { return item(name)->property("text").toString(); }

    // A value as the view's own QML sees it (Theme colours, for instance).
    QVariant evaluate(const QString& expression) const
    {
        QQmlExpression expr(qmlContext(root()), root(), expression);
        return expr.evaluate();
    }

    void click(QQuickItem* target)
    {
        QVERIFY(target);
        const QPointF centre =
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Drives the running rewrite through its callbacks (ScriptedRewriteClient::play).
    void reach(const QString& steps) { scripted->play(steps); }

    // What has the keyboard focus, by its accessible name; whether its ring shows.
    QString focusedName() const { return testsupport::focusedName(view.get()); }
    bool focusRingShown() const
    {
        QQuickItem* focused = view->activeFocusItem();
        const auto rings =
            focused ? itemsNamed(focused, QStringLiteral("focusRing")) : QList<QQuickItem*>();
        return !rings.isEmpty() && shown(rings.first());
    }
    bool activate()
    {
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view.get(), key, modifiers);
    }

    QString paragraphsText() const
    {
        QQuickItem* repeater = item(QStringLiteral("resultParagraphs"));
        QStringList texts;
        for (int i = 0; i < repeater->property("count").toInt(); ++i) {
            QQuickItem* paragraph = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, paragraph),
                                      Q_ARG(int, i));
            texts.append(paragraph->property("text").toString());
        }
        return texts.join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QDir().mkpath(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots"));
        ui::installControlAccessibility();
    }

    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        scripted = std::make_unique<testsupport::ScriptedRewriteClient>();
    }

    void cleanup()
    {
        view.reset();
        vm.reset();
        scripted.reset();
        fp.reset();
    }

    // What the footer allows and what the result box shows, state by state; and what a screen
    // reader finds: the buttons in words, disabled where they are, and the boxes' text.
    void footerAndResultBoxFollowTheState_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("box"); // spinner, error or text
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("heard"); // the Stylized box on the accessibility bus

        const QString waiting = QStringLiteral("Reading your style…");
        QTest::newRow("loading") << "hello"
                                 << "" << false << false << false << "spinner"
                                 << "" << waiting;
        QTest::newRow("streaming") << "hello"
                                   << "t:Hel t:lo" << false << false << false << "text"
                                   << "Hello" << waiting;
        QTest::newRow("done with text") << "hello"
                                        << "t:Hi\nthere done" << true << true << true << "text"
                                        << "Hi\nthere"
                                        << "Hi\nthere";
        QTest::newRow("done without text") << "hello"
                                           << "done" << true << false << false << "text"
                                           << ""
                                           << "";
        // The partial text stays readable, the error below it.
        QTest::newRow("error after tokens works on the partial text")
            << "hello"
            << "t:Part err:Rate_limited" << true << true << true << "text+error"
            << "Part|Rate limited"
            << "Part\nRate limited";
        QTest::newRow("error before any token")
            << "hello"
            << "err:Invalid_token" << true << false << false << "error"
            << "Invalid token"
            << "Invalid token";
        QTest::newRow("empty selection waits for ever")
            << ""
            << "" << false << false << false << "spinner"
            << "" << waiting;
    }
    void footerAndResultBoxFollowTheState()
    {
        QFETCH(QString, original);
        QFETCH(QString, steps);
        QFETCH(bool, retry);
        QFETCH(bool, copy);
        QFETCH(bool, replace);
        QFETCH(QString, box);
        QFETCH(QString, shown);
        QFETCH(QString, heard);

        QVERIFY(open(original));
        reach(steps);

        const QList<std::tuple<const char*, bool, QString>> buttons{
            {"retryButton", retry, QStringLiteral("Retry")},
            {"copyButton", copy, QStringLiteral("Copy")},
            {"replaceButton", replace, QStringLiteral("Replace")}};
        for (const auto& [name, enabled, word] : buttons) {
            QQuickItem* button = item(QLatin1String(name));
            QVERIFY2(button, name);
            QCOMPARE(button->isEnabled(), enabled);
            QCOMPARE(button->opacity(), enabled ? 1.0 : 0.4);
            QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(a11y->role(), QAccessible::Button);
            QCOMPARE(a11y->text(QAccessible::Name), word);
            QCOMPARE(bool(a11y->state().disabled), !enabled);
        }
        QAccessibleInterface* stylized =
            QAccessible::queryAccessibleInterface(item(QStringLiteral("resultBox")));
        QCOMPARE(stylized->role(), QAccessible::StaticText);
        QCOMPARE(stylized->text(QAccessible::Name), heard);
        QCOMPARE(stylized->text(QAccessible::Description), QStringLiteral("Stylized"));
        QAccessibleInterface* originalBox =
            QAccessible::queryAccessibleInterface(item(QStringLiteral("originalText")));
        QCOMPARE(originalBox->text(QAccessible::Name), textOf(QStringLiteral("originalText")));
        QCOMPARE(originalBox->text(QAccessible::Description), QStringLiteral("Original"));
        QAccessibleTextInterface* originalText = originalBox->textInterface();
        QVERIFY(originalText);
        QCOMPARE(originalText->text(0, originalText->characterCount()),
                 textOf(QStringLiteral("originalText")));
        // The announcement a screen reader hears when the rewrite ends (its words: the model's).
        QQuickItem* announcer = item(QStringLiteral("announcer"));
        QCOMPARE(announcer->isVisible(), !vm->announcement().isEmpty());
        QCOMPARE(announcer->property("text").toString(), vm->announcement());

        QCOMPARE(::shown(item(QStringLiteral("spinner"))), box == QLatin1String("spinner"));
        QCOMPARE(::shown(item(QStringLiteral("loadingText"))), box == QLatin1String("spinner"));
        const bool error = box.contains(QLatin1String("error"));
        const bool text = box.contains(QLatin1String("text"));
        QCOMPARE(::shown(item(QStringLiteral("errorText"))), error);
        QCOMPARE(::shown(item(QStringLiteral("errorIcon"))), error);
        QCOMPARE(::shown(item(QStringLiteral("resultText"))), text);
        if (box == QLatin1String("spinner"))
            QCOMPARE(textOf(QStringLiteral("loadingText")), QStringLiteral("Reading your style…"));
        if (text)
            QCOMPARE(paragraphsText(), shown.section(QLatin1Char('|'), 0, 0));
        if (error)
            QCOMPARE(textOf(QStringLiteral("errorText")), shown.section(QLatin1Char('|'), -1));
        if (text && error) {
            // Both on screen, the warning under the text, inside the box.
            QQuickItem* paragraphs = item(QStringLiteral("resultText"));
            QQuickItem* message = item(QStringLiteral("errorText"));
            QQuickItem* resultBox = item(QStringLiteral("resultBox"));
            const qreal textBottom = paragraphs->mapToScene(QPointF(0, paragraphs->height())).y();
            const qreal messageTop = message->mapToScene(QPointF(0, 0)).y();
            const qreal boxBottom = resultBox->mapToScene(QPointF(0, resultBox->height())).y();
            QVERIFY(messageTop >= textBottom - 8);
            QVERIFY(message->mapToScene(QPointF(0, message->height())).y() <= boxBottom);
        }
        QVERIFY(item(QStringLiteral("resultBox"))->height() >= 120);

        // A disabled button does not react.
        const qsizetype requestsBefore = scripted->requests.size();
        const qint64 changesBefore = fp->pasteboard.changes;
        testsupport::LogCapture log;
        if (!retry) {
            click(item(QStringLiteral("retryButton")));
            QCOMPARE(scripted->requests.size(), requestsBefore);
        }
        if (!copy) {
            click(item(QStringLiteral("copyButton")));
            QCOMPARE(fp->pasteboard.changes, changesBefore);
            QCOMPARE(textOf(QStringLiteral("copyLabel")), QStringLiteral("Copy"));
        }
        if (!replace) {
            click(item(QStringLiteral("replaceButton")));
            QVERIFY(view->isVisible());
            QVERIFY(log.lines().isEmpty());
        }
    }

    void originalBox_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        const QString six = QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix");
        QTest::newRow("empty selection") << ""
                                         << "No text selected" << 1 << false;
        QTest::newRow("short text") << "Hey, can we move the call?"
                                    << "Hey, can we move the call?" << 1 << false;
        // The box gets the selection's first five lines, and shows four of them.
        QTest::newRow("six lines show four")
            << six << QStringLiteral("one\ntwo\nthree\nfour\nfive") << 4 << true;
        QTest::newRow("long paragraph wraps to four")
            << QStringLiteral("word ").repeated(200) << QStringLiteral("word ").repeated(200) << 4
            << true;
        QTest::newRow("markup stays plain text") << "<b>bold</b> &amp;"
                                                 << "<b>bold</b> &amp;" << 1 << false;
    }
    void originalBox()
    {
        QFETCH(QString, original);
        QFETCH(QString, shown);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QVERIFY(open(original));
        QQuickItem* text = item(QStringLiteral("originalText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), shown);
        QCOMPARE(text->property("lineCount").toInt(), lines);
        QCOMPARE(text->property("truncated").toBool(), cut);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // A line about the desktop shows under the Original box only when there is one, as plain
    // text a screen reader can read.
    void noticeLine_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::newRow("none") << QString();
        QTest::newRow("the clipboard roads are off")
            << QStringLiteral("This desktop does not let Quorvel use the clipboard <b>now</b>.");
    }
    void noticeLine()
    {
        QFETCH(QString, notice);
        QVERIFY(open(QString(), true, notice));
        QQuickItem* line = item(QStringLiteral("noticeText"));
        QVERIFY(line);
        QCOMPARE(line->isVisible(), !notice.isEmpty());
        QCOMPARE(line->property("text").toString(), notice);
        QCOMPARE(line->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem* box = item(QStringLiteral("originalBox"));
        QVERIFY(box);
        if (!notice.isEmpty())
            QVERIFY(line->mapToScene({0, 0}).y() >= box->mapToScene({0, box->height()}).y());
    }

    // The rewrite starts when the popup goes on screen, once per showing, never for an
    // empty selection.
    void runsWhenShown_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<bool>("windowFirst"); // the window is visible before the view loads
        QTest::addColumn<int>("perShowing");
        QTest::newRow("view loaded, then shown") << "hello" << false << 1;
        QTest::newRow("view loaded into a visible window") << "hello" << true << 1;
        QTest::newRow("empty selection never runs") << "" << false << 0;
        QTest::newRow("empty selection, visible window") << "" << true << 0;
    }
    void runsWhenShown()
    {
        QFETCH(QString, original);
        QFETCH(bool, windowFirst);
        QFETCH(int, perShowing);

        if (windowFirst) {
            vm = std::make_unique<PopupViewModel>(original, scripted->wiring());
            view = std::make_unique<QQuickView>();
            view->resize(360, 500);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            view->setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(vm.get())}});
            view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/PopupView.qml")));
            QCOMPARE(view->status(), QQuickView::Ready);
        } else {
            QVERIFY(open(original, false));
            QCOMPARE(scripted->requests.size(), 0); // loading the view starts nothing
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        }
        QCOMPARE(scripted->requests.size(), perShowing);
        if (perShowing)
            QCOMPARE(scripted->requests.last().text, original);
        QTest::mouseMove(view.get(), QPoint(180, 250)); // events flow; nothing more starts
        QCOMPARE(scripted->requests.size(), perShowing);

        view->hide();
        QCOMPARE(scripted->requests.size(), perShowing);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(scripted->requests.size(), 2 * perShowing);
        QCOMPARE(vm->state(), State::Loading);
    }

    // The user's tones: the pills of those shown, in the user's order, with the user's own
    // names as typed; the row scrolls to the last of them, and a pill of the user's own sends
    // its instruction. In light and dark.
    void usersTonesInTheRow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void usersTonesInTheRow()
    {
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        QList<Tone> tones = tones::builtIn();
        tones[1].visible = false; // casual
        tones.insert(1, Tone::own(QStringLiteral("like my team"),
                                  QStringLiteral("Like my team writes: brief, no greetings")));
        tones.append(Tone::own(QStringLiteral("Plain English"),
                               QStringLiteral("Plain English for a customer, no jargon")));
        QVERIFY(
            open(QStringLiteral("We need to circle back on the deliverables."), true, {}, tones));
        reach(QStringLiteral("t:Let's_talk_about_what_we_owe_them. done"));

        QStringList titles;
        for (const QString& t : vm->tones())
            titles << item(QStringLiteral("tonePill_") + t)
                          ->property("label")
                          .value<QQuickItem*>()
                          ->property("text")
                          .toString();
        QCOMPARE(titles, (QStringList{"Natural", "like my team", "Professional", "Punchy", "Warm",
                                      "Plain English"}));
        QVERIFY(!item(QStringLiteral("tonePill_casual")));
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        QVERIFY(view->grabWindow().save(
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/popup-own-tones%1.png").arg(suffix)));

        // Wider than the popup: the row scrolls to its last pill, which sends its instruction.
        QQuickItem* scroller = item(QStringLiteral("toneScroller"));
        const qreal maxX = scroller->property("contentWidth").toReal() - scroller->width();
        QVERIFY2(maxX > 0, "six pills fit without scrolling");
        scroller->setProperty("contentX", maxX);
        QQuickItem* last = item(QStringLiteral("tonePill_own-2"));
        QTRY_VERIFY(last->mapToItem(scroller, QPointF(last->width(), 0)).x() <=
                    scroller->width() + 0.5);
        click(last);
        QCOMPARE(scripted->last().tone, QStringLiteral("Plain English for a customer, no jargon"));
        QVERIFY(last->property("isSelected").toBool());
        QVERIFY(view->grabWindow().save(
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/popup-own-tones-scrolled%1.png")
                .arg(suffix)));
    }

    // Pills react while a rewrite runs; the clicked one starts a rewrite in its tone and
    // takes the selected look.
    void tonePills_data() { testsupport::addToneChoiceRows(); }
    void tonePills()
    {
        QFETCH(QString, original);
        QFETCH(QString, tone);
        QFETCH(int, requests);
        QVERIFY(open(original));
        reach(original.isEmpty() ? QString() : QStringLiteral("t:streaming"));
        const qsizetype before = scripted->requests.size();

        const QStringList tones = vm->tones();
        QStringList titles;
        for (const QString& t : tones)
            titles.append(item(QStringLiteral("tonePill_") + t)
                              ->property("label")
                              .value<QQuickItem*>()
                              ->property("text")
                              .toString());
        QCOMPARE(titles, (QStringList{"Natural", "Casual", "Professional", "Punchy", "Warm"}));

        click(item(QStringLiteral("tonePill_") + tone));
        QCOMPARE(vm->selectedTone(), tone);
        QCOMPARE(scripted->requests.size(), before + requests);
        if (requests) {
            QCOMPARE(scripted->requests.last().tone, tone);
            QCOMPARE(vm->state(), State::Loading);
            QCOMPARE(paragraphsText(), QString());
        }

        const QColor purple = evaluate(QStringLiteral("Theme.purple")).value<QColor>();
        const QColor secondary = evaluate(QStringLiteral("Theme.secondaryLabel")).value<QColor>();
        for (const QString& t : tones) {
            QQuickItem* pill = item(QStringLiteral("tonePill_") + t);
            const bool selected = t == tone;
            QCOMPARE(pill->property("isSelected").toBool(), selected);
            auto* label = pill->property("label").value<QQuickItem*>();
            auto* capsule = pill->property("capsule").value<QQuickItem*>();
            QCOMPARE(label->property("color").value<QColor>().rgba(),
                     (selected ? purple : secondary).rgba());
            const QColor fill = capsule->property("color").value<QColor>();
            if (selected) {
                QCOMPARE(fill.rgb(), purple.rgb());
                QVERIFY(qAbs(fill.alphaF() - 0.15) < 0.01);
                QCOMPARE(capsule->property("border").value<QObject*>()->property("width").toReal(),
                         1.0);
            } else {
                QVERIFY(fill.rgb() != purple.rgb());
                QCOMPARE(capsule->property("border").value<QObject*>()->property("width").toReal(),
                         0.0);
            }
        }
    }

    void copyFillsClipboardAndShowsFeedback()
    {
        QVERIFY(open(QStringLiteral("hello")));
        reach(QStringLiteral("t:Hello t:_there done"));
        QQuickItem* copy = item(QStringLiteral("copyButton"));
        QQuickItem* label = item(QStringLiteral("copyLabel"));
        QQuickItem* check = item(QStringLiteral("copyCheckmark"));
        QVERIFY(!check->isVisible());

        QElapsedTimer clock;
        clock.start();
        click(copy);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(QStringLiteral("Hello there")));
        QCOMPARE(label->property("text").toString(), QStringLiteral("Copied!"));
        QVERIFY(check->isVisible());

        // A second press 0.7 s later, while the feedback still shows.
        qint64 secondPressAt = -1;
        QString labelAtSecondPress;
        QTimer::singleShot(700, this, [&] {
            secondPressAt = clock.elapsed();
            labelAtSecondPress = label->property("text").toString();
            click(copy);
        });
        QTRY_VERIFY_WITH_TIMEOUT(secondPressAt >= 0, 5000);
        QCOMPARE(labelAtSecondPress, QStringLiteral("Copied!"));
        QCOMPARE(fp->pasteboard.changes, 4); // clear + set, twice

        QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QStringLiteral("Copy"), 5000);
        const qint64 resetAt = clock.elapsed();
        QVERIFY(!check->isVisible());
        // Back 1.8 s after the first press: not earlier, and well before the second
        // press's own reset would be due.
        QVERIFY2(resetAt >= 1750, qPrintable(QString::number(resetAt)));
        QVERIFY2(resetAt < secondPressAt + 1750, qPrintable(QString::number(resetAt)));
    }

    // A rewrite that ends while the popup is closed is not announced, then or when the popup
    // comes back; one that ends on screen is, and the next run takes the line back.
    void announcedOnlyOnScreen()
    {
        QVERIFY(open(QStringLiteral("hello")));
        QQuickItem* announcer = item(QStringLiteral("announcer"));
        view->hide();
        reach(QStringLiteral("t:Hi done"));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(!announcer->isVisible());

        reach(QStringLiteral("t:Again done")); // the showing's own run
        QVERIFY(announcer->isVisible());
        QCOMPARE(announcer->property("text").toString(), QStringLiteral("Again"));
        vm->run();
        QVERIFY(!announcer->isVisible());
    }

    // The keyboard alone: Tab goes from the close button to the chosen tone (one stop for the
    // row) and on to the footer's buttons that can be pressed, round again after the last;
    // Shift+Tab goes back. A ring shows where the focus is.
    void tabOrder_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("loading: nothing in the footer to press")
            << "" << QStringList{"Close", "Natural"};
        QTest::newRow("done") << "t:Hi done"
                              << QStringList{"Close", "Natural", "Retry", "Copy", "Replace"};
        QTest::newRow("done without text") << "done" << QStringList{"Close", "Natural", "Retry"};
    }
    void tabOrder()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, stops);
        QVERIFY(open(QStringLiteral("hello")));
        reach(steps);
        QVERIFY(activate());
        QStringList reached;
        for (int i = 0; i < stops.size(); ++i) {
            press(Qt::Key_Tab);
            reached << focusedName();
            QVERIFY2(focusRingShown(), qPrintable(reached.last()));
        }
        QCOMPARE(reached, stops);
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), stops.first());
        QStringList back;
        for (int i = 0; i < stops.size(); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            back.prepend(focusedName());
        }
        QCOMPARE(back, stops);
    }

    // The arrows move between the tones without choosing one (each choice starts a rewrite);
    // Space or Return chooses the focused one, which is then the row's stop for Tab. Return
    // and Space press the footer's buttons; Escape still closes the popup.
    void tonesAndButtonsFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void tonesAndButtonsFromTheKeyboard()
    {
        QFETCH(bool, dark);
        const testsupport::DarkDesktop desktop(dark);
        QVERIFY(open(QStringLiteral("hello")));
        reach(QStringLiteral("t:Hi done"));
        QVERIFY(activate());
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Natural"));
        const qsizetype before = scripted->requests.size();
        const QList<std::pair<Qt::Key, QString>> moves{
            {Qt::Key_Left, "Natural"}, // the first stays the first
            {Qt::Key_Right, "Casual"},      {Qt::Key_Down, "Professional"},
            {Qt::Key_End, "Warm"},          {Qt::Key_Right, "Warm"},
            {Qt::Key_Home, "Natural"},      {Qt::Key_Right, "Casual"},
            {Qt::Key_Up, "Natural"},        {Qt::Key_Right, "Casual"},
            {Qt::Key_Right, "Professional"}};
        for (const auto& [key, tone] : moves) {
            press(key);
            QCOMPARE(focusedName(), tone);
        }
        QCOMPARE(vm->selectedTone(), QStringLiteral("natural"));
        QCOMPARE(scripted->requests.size(), before);
        QVERIFY(focusRingShown());
        QVERIFY(view->grabWindow().save(
            QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/popup-tone-focused-%1.png")
                .arg(QLatin1String(dark ? "dark" : "light"))));

        press(Qt::Key_Space);
        QCOMPARE(vm->selectedTone(), QStringLiteral("professional"));
        QCOMPARE(scripted->requests.size(), before + 1);
        QCOMPARE(scripted->requests.last().tone, QStringLiteral("professional"));
        reach(QStringLiteral("t:Dear_all done"));
        press(Qt::Key_Right);
        press(Qt::Key_Return);
        QCOMPARE(vm->selectedTone(), QStringLiteral("punchy"));
        reach(QStringLiteral("t:Boom done"));
        // Back into the row from the footer: the chosen tone.
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Retry"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), QStringLiteral("Punchy"));

        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("Copy"));
        press(Qt::Key_Return);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(QStringLiteral("Boom")));
        QCOMPARE(textOf(QStringLiteral("copyLabel")), QStringLiteral("Copied!"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), QStringLiteral("Retry"));
        const qsizetype runs = scripted->requests.size();
        press(Qt::Key_Space);
        QCOMPARE(scripted->requests.size(), runs + 1);
        // Retry is disabled while the rewrite runs: the focus it had is gone with it, and
        // Escape closes the popup from wherever it is.
        press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 2000);
    }

    void replaceClosesThePopup()
    {
        QVERIFY(open(QStringLiteral("hello")));
        reach(QStringLiteral("t:Héllo done"));
        testsupport::LogCapture log;
        click(item(QStringLiteral("replaceButton")));
        QVERIFY(!view->isVisible());
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral("🔄 [PopupView] Replace called with text length: 5")});
    }

    void closing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("escape key") << true;
    }
    void closing()
    {
        QFETCH(bool, escape);
        QVERIFY(open(QStringLiteral("hello")));
        if (escape) {
            view->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(view.get()));
            QTest::keyClick(view.get(), Qt::Key_Escape);
        } else {
            click(item(QStringLiteral("closeButton")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), 2000);
        QCOMPARE(vm->state(), State::Loading); // closing does not cancel the rewrite
    }

    void headerIcon_data()
    {
        QTest::addColumn<QString>("logo");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("the shipped logo") << "" << false;
        QTest::newRow("logo missing: purple sparkles")
            << "qrc:/qt/qml/Quorvel/icons/none.svg" << true;
    }
    void headerIcon()
    {
        QFETCH(QString, logo);
        QFETCH(bool, fallback);
        QVERIFY(open(QStringLiteral("hello")));
        if (!logo.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot open")));
            root()->setProperty("logoSource", QUrl(logo));
        }
        QQuickItem* image = item(QStringLiteral("logo"));
        QQuickItem* sparkles = item(QStringLiteral("logoFallback"));
        QCOMPARE(image->isVisible(), !fallback);
        QCOMPARE(sparkles->isVisible(), fallback);
        QCOMPARE(sparkles->property("color").value<QColor>(),
                 evaluate(QStringLiteral("Theme.purple")).value<QColor>());
        QQuickItem* shownIcon = fallback ? sparkles : image;
        QCOMPARE(shownIcon->size(), QSizeF(14, 14));
    }

    // A long rewrite grows the box and scrolls the middle, the paragraphs as streamed.
    void longResultScrolls()
    {
        QVERIFY(open(QStringLiteral("hello")));
        QString all;
        for (int i = 0; i < 300; ++i) {
            const QString token =
                (i % 10 == 9) ? QStringLiteral("sentence.\n") : QStringLiteral("A longer ");
            all += token;
            scripted->requests.last().cb.onToken(token);
        }
        scripted->requests.last().cb.onComplete();
        QCOMPARE(paragraphsText(), all);
        auto* area = item(QStringLiteral("scrollArea"));
        QTRY_VERIFY_WITH_TIMEOUT(area->property("contentHeight").toReal() > 2 * area->height(),
                                 5000);
        QVERIFY(item(QStringLiteral("resultBox"))->height() > area->height());
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("dark");
        const QString text =
            QStringLiteral("hey so i wanted to check if we could push the meeting to thursday, "
                           "something came up on my end and i wont be able to make it wednesday");
        const QString rewrite = QStringLiteral(
            "t:Hey! t:_Could t:_we t:_move t:_the t:_meeting t:_to t:_Thursday? t:_Something "
            "t:_came t:_up t:_and t:_Wednesday t:_won't t:_work t:_for t:_me t:_anymore.\n\n "
            "t:Thanks t:_for t:_understanding!");
        QTest::addColumn<bool>("pressCopy");
        QTest::newRow("loading") << text << "" << false << false;
        QTest::newRow("streaming")
            << text << "t:Hey! t:_Could t:_we t:_move t:_the t:_meeting" << false << false;
        QTest::newRow("done") << text << QString(rewrite + " done") << false << false;
        QTest::newRow("copied") << text << QString(rewrite + " done") << false << true;
        QTest::newRow("error") << text
                               << "t:Hey! err:Invalid_API_key._Check_your_token_in_Settings."
                               << false << false;
        QTest::newRow("empty") << ""
                               << "" << false << false;
        QTest::newRow("dark") << text << QString(rewrite + " done") << true << false;
        QTest::newRow("dark-loading") << text << "" << true << false;
        QTest::newRow("dark-copied") << text << QString(rewrite + " done") << true << true;
        // Longer than the window: the scroll bar shows, at rest.
        QString longRewrite;
        for (int i = 0; i < 12; ++i)
            longRewrite += QStringLiteral("t:Another_sentence_that_makes_the_rewrite_longer.\n\n ");
        QTest::newRow("long") << text << QString(longRewrite + "done") << false << false;
        QTest::newRow("dark-long") << text << QString(longRewrite + "done") << true << false;
    }
    void screenshots()
    {
        QFETCH(QString, original);
        QFETCH(QString, steps);
        QFETCH(bool, dark);
        QFETCH(bool, pressCopy);
        const testsupport::DarkDesktop desktop(dark);

        QVERIFY(open(original));
        reach(steps);
        if (pressCopy)
            click(item(QStringLiteral("copyButton")));

        QCOMPARE(evaluate(QStringLiteral("Theme.dark")).toBool(), dark);
        // The scroll bar's handle has faded in to its resting look, or stays out of sight.
        const bool scrolls = QByteArray(QTest::currentDataTag()).endsWith("long");
        QTRY_COMPARE(item(QStringLiteral("scrollHandle"))->opacity(), scrolls ? 0.25 : 0.0);
        const QImage shot = view->grabWindow();
        const qreal dpr = view->devicePixelRatio();
        QCOMPARE(shot.size(), QSize(360, 500) * dpr);
        // The window background follows the desktop palette.
        QCOMPARE(shot.pixelColor(QPoint(3, 300) * dpr).lightness() < 128, dark);
        const QString path = QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/popup-%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(shot.save(path));
    }
};

QTEST_MAIN(TestPopupView)
#include "tst_popupview.moc"
