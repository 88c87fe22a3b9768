// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "popup/PopupViewModel.h"
#include "popup/PopupWindowController.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/ScriptedRewriteClient.h"
#include "support/ScriptedTransport.h"
#include "support/ToneChoices.h"
#include "update/UpdateService.h"

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <new>

using State = PopupViewModel::State;

namespace {} // namespace

class TestPopupViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<testsupport::ScriptedRewriteClient> scripted;

    // Drives a model into a state through the rewrite callbacks (ScriptedRewriteClient::play).
    void reach(PopupViewModel& vm, const QString& steps)
    {
        vm.run();
        scripted->play(steps);
    }

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        scripted = std::make_unique<testsupport::ScriptedRewriteClient>();
    }
    void cleanup()
    {
        scripted.reset();
        fp.reset();
    }

    void startsLoadingWithDefaults()
    {
        PopupViewModel vm(QStringLiteral("hello"), scripted->wiring());
        QCOMPARE(vm.state(), State::Loading);
        QVERIFY(vm.isLoading());
        QVERIFY(vm.resultText().isEmpty());
        QCOMPARE(vm.selectedTone(), QStringLiteral("natural"));
        QCOMPARE(vm.tones(), (QStringList{"natural", "casual", "professional", "punchy", "warm"}));
        QVERIFY(scripted->requests.isEmpty()); // construction starts nothing
    }

    void stateMachine_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        // What a screen reader is told, once, when the rewrite ends; nothing while it runs.
        QTest::addColumn<QString>("announced");
        const QString empty = PopupViewModel::emptyResultAnnouncement();
        QTest::newRow("run, nothing yet") << "" << int(State::Loading) << ""
                                          << ""
                                          << "";
        QTest::newRow("first token streams") << "t:Hel" << int(State::Streaming) << "Hel"
                                             << ""
                                             << "";
        QTest::newRow("later tokens keep streaming")
            << "t:Hel t:lo" << int(State::Streaming) << "Hello"
            << ""
            << "";
        QTest::newRow("completion") << "t:Hel t:lo done" << int(State::Done) << "Hello"
                                    << ""
                                    << "Hello";
        QTest::newRow("completion without text") << "done" << int(State::Done) << ""
                                                 << "" << empty;
        QTest::newRow("error after tokens keeps the partial text")
            << "t:Part err:Boom" << int(State::Error) << "Part"
            << "Boom"
            << "Boom";
        QTest::newRow("error before any token") << "err:Invalid" << int(State::Error) << ""
                                                << "Invalid"
                                                << "Invalid";
        QTest::newRow("a token after completion is appended, state kept")
            << "t:a done t:b" << int(State::Done) << "ab"
            << ""
            << "a";
        QTest::newRow("a token after an error is appended, state kept")
            << "err:x t:late" << int(State::Error) << "late"
            << "x"
            << "x";
    }
    void stateMachine()
    {
        QFETCH(QString, steps);
        QFETCH(int, state);
        QFETCH(QString, result);
        QFETCH(QString, message);
        QFETCH(QString, announced);
        PopupViewModel vm(QStringLiteral("text"), scripted->wiring());
        QSignalSpy announcements(&vm, &PopupViewModel::announcementChanged);
        reach(vm, steps);
        QCOMPARE(vm.announcement(), announced);
        QCOMPARE(announcements.count(), announced.isEmpty() ? 0 : 1);
        QCOMPARE(int(vm.state()), state);
        QCOMPARE(vm.resultText(), result);
        QCOMPARE(vm.errorMessage(), message);
        QCOMPARE(vm.hasResult(), !result.isEmpty());
        QCOMPARE(vm.resultParagraphs()->pieces().join(QLatin1Char('\n')), result);
    }

    void runFromEveryStateRestarts_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("from loading") << "";
        QTest::newRow("from streaming") << "t:abc";
        QTest::newRow("from done") << "t:abc done";
        QTest::newRow("from error") << "t:abc err:no";
    }
    void runFromEveryStateRestarts()
    {
        QFETCH(QString, steps);
        PopupViewModel vm(QStringLiteral("text"), scripted->wiring());
        reach(vm, steps);
        QSignalSpy stateSpy(&vm, &PopupViewModel::stateChanged);
        QSignalSpy resultSpy(&vm, &PopupViewModel::hasResultChanged);
        vm.run();
        QCOMPARE(resultSpy.count(),
                 steps.contains(QLatin1String("t:")) ? 1 : 0); // the text went away
        QCOMPARE(vm.state(), State::Loading);
        QVERIFY(vm.resultText().isEmpty());
        QVERIFY(vm.resultParagraphs()->pieces().isEmpty());
        QVERIFY(vm.errorMessage().isEmpty());
        QVERIFY(vm.announcement().isEmpty()); // the last one is taken back
        QCOMPARE(stateSpy.count(), 1);
        QCOMPARE(scripted->requests.size(), 2);
        QCOMPARE(scripted->last().text, QStringLiteral("text"));
    }

    void selectTone_data() { testsupport::addToneChoiceRows(); }
    void selectTone()
    {
        QFETCH(QString, original);
        QFETCH(QString, tone);
        QFETCH(int, requests);
        PopupViewModel vm(original, scripted->wiring());
        QSignalSpy toneSpy(&vm, &PopupViewModel::selectedToneChanged);
        vm.selectTone(tone);
        QCOMPARE(vm.selectedTone(), tone);
        QCOMPARE(toneSpy.count(), 1);
        QCOMPARE(scripted->requests.size(), requests);
        if (requests)
            QCOMPARE(scripted->last().tone, tone); // lower case, exactly as listed
        else
            QCOMPARE(vm.state(), State::Loading);
    }

    // The row offers the tones shown, in the user's order, under their titles; a tone of the
    // user's own is sent as its instruction (its name when it has none).
    void theUsersTones_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("sent"); // choosing each pill in turn
        QTest::newRow("two of their own, a built-in one hidden, one without a name")
            << QStringList{"Team=Like my team writes:\tbrief ",
                           "natural",
                           "-casual",
                           "Shorter=",
                           "professional",
                           "=no name yet",
                           "punchy",
                           "warm"}
            << QStringList{"Team", "Natural", "Shorter", "Professional", "Punchy", "Warm"}
            << "natural" << QStringList{"Like my team writes: brief",
                                        "natural",
                                        "Shorter",
                                        "professional",
                                        "punchy",
                                        "warm"};
        QTest::newRow("natural hidden: the first of the row is chosen")
            << QStringList{"warm", "-natural", "casual", "professional", "punchy"}
            << QStringList{"Warm", "Casual", "Professional", "Punchy"} << "warm"
            << QStringList{"warm", "casual", "professional", "punchy"};
        QTest::newRow("none stored: the five")
            << QStringList() << QStringList{"Natural", "Casual", "Professional", "Punchy", "Warm"}
            << "natural" << QStringList{"natural", "casual", "professional", "punchy", "warm"};
    }
    void theUsersTones()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, titles);
        QFETCH(QString, selected);
        QFETCH(QStringList, sent);
        PopupViewModel::Wiring wiring = scripted->wiring();
        wiring.tones = testsupport::tonesFromNotes(stored);
        PopupViewModel vm(QStringLiteral("hello"), wiring);
        QStringList shownTitles;
        for (const QString& key : vm.tones())
            shownTitles << vm.toneTitle(key);
        QCOMPARE(shownTitles, titles);
        QCOMPARE(vm.selectedTone(), selected);
        vm.run();
        QCOMPARE(scripted->last().tone, vm.toneValue(selected));
        QStringList heard;
        for (const QString& key : vm.tones()) {
            vm.selectTone(key);
            heard << scripted->last().tone;
        }
        QCOMPARE(heard, sent);
    }

    // A popup closed while its rewrite still streams: the late callbacks must not touch
    // the memory the model occupied. The model lives in storage the test owns, filled
    // with a pattern once it is gone; the callbacks must leave every byte of it alone.
    void callbacksOfAGoneModelDoNothing()
    {
        constexpr unsigned char pattern = 0x5a;
        alignas(PopupViewModel) std::array<unsigned char, sizeof(PopupViewModel)> storage;
        auto* vm = new (storage.data()) PopupViewModel(QStringLiteral("text"), scripted->wiring());
        vm->run();
        auto cb = scripted->last().cb;
        vm->~PopupViewModel();
        storage.fill(pattern);

        cb.onToken(QStringLiteral("x"));
        cb.onComplete();
        cb.onError(QStringLiteral("y"));
        QCOMPARE(std::count(storage.cbegin(), storage.cend(), pattern), qsizetype(storage.size()));
    }

    // A callback of a run that a later run() replaced is dropped, whatever it carries: the
    // rewrite client may have queued it before the new request cancelled the old one.
    void supersededRunIsIgnored_data()
    {
        QTest::addColumn<QString>("late"); // what the first run delivers after the second began
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("result");
        QTest::newRow("token of the old run") << "t:old"
                                              << "" << int(State::Loading) << "";
        QTest::newRow("old token while the new one streams")
            << "t:old"
            << "t:new" << int(State::Streaming) << "new";
        QTest::newRow("old completion") << "done"
                                        << "t:new" << int(State::Streaming) << "new";
        QTest::newRow("old error") << "err:Cancelled"
                                   << "t:new" << int(State::Streaming) << "new";
        QTest::newRow("old tokens after the new one ended")
            << "t:old done"
            << "t:new done" << int(State::Done) << "new";
    }
    void supersededRunIsIgnored()
    {
        QFETCH(QString, late);
        QFETCH(QString, second);
        QFETCH(int, state);
        QFETCH(QString, result);
        PopupViewModel vm(QStringLiteral("text"), scripted->wiring());
        vm.run();
        PopupViewModel::Callbacks first = scripted->last().cb;
        first.onToken(QStringLiteral("a"));
        vm.selectTone(QStringLiteral("warm")); // the second run
        QCOMPARE(scripted->requests.size(), 2);
        auto play = [](PopupViewModel::Callbacks& cb, const QString& steps) {
            for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (step.startsWith(QLatin1String("t:")))
                    cb.onToken(step.mid(2));
                else if (step == QLatin1String("done"))
                    cb.onComplete();
                else if (step.startsWith(QLatin1String("err:")))
                    cb.onError(step.mid(4));
            }
        };
        // Interleaved as a queue would hold them: the old run's leftovers around the new.
        play(first, late.section(QLatin1Char(' '), 0, 0));
        play(scripted->last().cb, second);
        play(first, late.section(QLatin1Char(' '), 1));
        QCOMPARE(int(vm.state()), state);
        QCOMPARE(vm.resultText(), result);
        QCOMPARE(vm.resultParagraphs()->pieces().join(QLatin1Char('\n')), result);
        QVERIFY(vm.errorMessage().isEmpty());
    }

    // Above the limit nothing is sent and the popup says why; the selection is not touched.
    void textLengthBound_data()
    {
        const int limit = PopupViewModel::maxTextLength;
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        QTest::newRow("exactly the limit") << QString(limit, QLatin1Char('a')) << true;
        QTest::newRow("one character more") << QString(limit + 1, QLatin1Char('a')) << false;
        // 2 UTF-16 units per character: over the limit in units, under it in characters.
        QString accents;
        for (int i = 0; i < limit - 1; ++i)
            accents += QStringLiteral("e\u0301");
        QTest::newRow("combining accents count once") << accents << true;
        QString emoji;
        for (int i = 0; i < limit; ++i)
            emoji += QStringLiteral("👍🏽");
        QTest::newRow("emoji with skin tone at the limit") << emoji << true;
        // Clusters so long that the first window of the text holds fewer than the limit.
        const QString cluster = QStringLiteral("a") + QString(15, QChar(0x0301));
        QTest::newRow("long clusters, counted whole, under") << cluster.repeated(limit) << true;
        QTest::newRow("long clusters, counted whole, over") << cluster.repeated(limit + 1) << false;
        QTest::newRow("16 Mi characters") << QString(16 * 1024 * 1024, QLatin1Char('x')) << false;
    }
    void textLengthBound()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        PopupViewModel vm(text, scripted->wiring());
        vm.run();
        QCOMPARE(scripted->requests.size(), sent ? 1 : 0);
        if (sent) {
            QVERIFY(scripted->last().text == text);
            QCOMPARE(vm.state(), State::Loading);
            return;
        }
        QCOMPARE(vm.state(), State::Error);
        QCOMPARE(vm.errorMessage(), PopupViewModel::tooLongMessage());
        QCOMPARE(vm.announcement(), PopupViewModel::tooLongMessage());
        QVERIFY(vm.errorMessage().contains(QLocale().toString(PopupViewModel::maxTextLength)));
        QVERIFY(!vm.hasResult()); // Copy and Replace have nothing to work on
        // Another tone, or Retry, refuses again without sending.
        vm.selectTone(QStringLiteral("casual"));
        QCOMPARE(scripted->requests.size(), 0);
        QCOMPARE(vm.state(), State::Error);
    }

    // A screen reader is told a long rewrite's beginning, in whole characters; the rest is read
    // in the Stylized box.
    void longRewriteIsAnnouncedInPart_data()
    {
        const int limit = PopupViewModel::announcementLength;
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("announced");
        const QString atLimit(limit, QLatin1Char('a'));
        QTest::newRow("at the limit, whole") << atLimit << atLimit;
        QTest::newRow("one more, cut")
            << QString(atLimit + QLatin1Char('b')) << QString(atLimit + QStringLiteral("…"));
        const QString accent = QStringLiteral("e\u0301");
        QTest::newRow("combining accents kept with their letter")
            << accent.repeated(limit + 3) << QString(accent.repeated(limit) + QStringLiteral("…"));
        QTest::newRow("16 Mi characters")
            << QString(16 * 1024 * 1024, QLatin1Char('x'))
            << QString(QString(limit, QLatin1Char('x')) + QStringLiteral("…"));
    }
    void longRewriteIsAnnouncedInPart()
    {
        QFETCH(QString, result);
        QFETCH(QString, announced);
        PopupViewModel vm(QStringLiteral("text"), scripted->wiring());
        vm.run();
        scripted->last().cb.onToken(result);
        scripted->last().cb.onComplete();
        QVERIFY(vm.resultText() == result);
        QCOMPARE(vm.announcement(), announced);
    }

    void originalExcerpt_data()
    {
        const int length = PopupViewModel::excerptLength;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("excerpt");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("short text whole") << "Hello\nthere"
                                          << "Hello\nthere";
        const QString longLine(3 * length, QLatin1Char('w'));
        QTest::newRow("long line cut at the character limit") << longLine << longLine.left(length);
        QTest::newRow("cut before the fifth line break") << "1\n2\n3\n4\n5\n6\n7"
                                                         << "1\n2\n3\n4\n5";
        QTest::newRow("CR LF is one break") << "1\r\n2\r\n3\r\n4\r\n5\r\n6"
                                            << "1\r\n2\r\n3\r\n4\r\n5";
        const QString flags = QStringLiteral("🇫🇷").repeated(length + 5);
        QTest::newRow("flags are not split") << flags << QStringLiteral("🇫🇷").repeated(length);
        QTest::newRow("16 Mi characters")
            << QString(16 * 1024 * 1024, QLatin1Char('x')) << QString(length, QLatin1Char('x'));
    }
    void originalExcerpt()
    {
        QFETCH(QString, text);
        QFETCH(QString, excerpt);
        PopupViewModel vm(text, scripted->wiring());
        QCOMPARE(vm.originalExcerpt(), excerpt);
        QCOMPARE(vm.hasOriginalText(), !text.isEmpty());
        QVERIFY(vm.originalText() == text);
    }

    void copyPutsResultOnClipboard_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the result") << "t:Hello t:_world done"
                                    << "Hello world";
        QTest::newRow("an empty result leaves empty text") << "done"
                                                           << "";
    }
    void copyPutsResultOnClipboard()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        PopupViewModel vm(QStringLiteral("text"), scripted->wiring());
        reach(vm, steps);
        platform::PasteboardSnapshot rich;
        rich.formats = {{QStringLiteral("image/png"), QByteArray("png")}};
        fp->pasteboard.externalSet(rich);
        vm.copy();
        QCOMPARE(fp->pasteboard.contents.formats.size(), 1);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(expected));
        QVERIFY(fp->pasteboard.transientTexts.isEmpty()); // the user's own copy may enter histories
    }

    // Close now, previous app at 0.1 s, the text at 0.3 s, as it was when Replace was pressed.
    void replaceOrderAndText()
    {
        QTemporaryDir dir;
        StorageManager store(std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.conf")),
                                                         QSettings::IniFormat),
                             &fp->credentials);
        testsupport::ScriptedTransport offline;
        UpdateService updates(
            {store, offline, fp->mainQueue, fp->workspace, fp->alert, platform::BundleInfo{}});
        AppDelegate delegate(store, updates, platform::current(), scripted->client());
        platform::RunningApplication editor;
        editor.pid = 9;
        editor.localizedName = QStringLiteral("Editor");
        fp->workspace.frontmost = editor;
        delegate.showPopup(QStringLiteral("orig"));
        scripted->requests.clear(); // the popup's own first run
        platform::RunningApplication self;
        self.pid = 1;
        self.localizedName = QStringLiteral("Quorvel");
        fp->workspace.frontmost = self; // the popup took the focus

        PopupViewModel& vm = *delegate.popupWindowController()->model();
        reach(vm, QStringLiteral("t:Hello"));
        testsupport::LogCapture log;
        int closes = 0;
        vm.replace([&closes] { ++closes; });
        QCOMPARE(closes, 1);
        QCOMPARE(log.lines(), QStringList{"🔄 [PopupView] Replace called with text length: 5"});

        scripted->last().cb.onToken(QStringLiteral(" and more")); // still streaming meanwhile
        fp->mainQueue.advance(0.099);
        QVERIFY(fp->workspace.activated.isEmpty());
        fp->mainQueue.advance(0.001);
        QCOMPARE(fp->workspace.activated.size(), 1);
        QCOMPARE(fp->workspace.activated.first().pid, 9);
        fp->mainQueue.advance(0.199);
        QVERIFY(fp->accessibility.element->written.isEmpty());
        fp->mainQueue.advance(0.001);
        QCOMPARE(fp->accessibility.element->written, QList<QString>{QStringLiteral("Hello")});
        QCOMPARE(log.lines().last(), QStringLiteral("🔄 [PopupView] Replace result: true"));
    }

    // A Replace that wrote nothing asks for the popup back, with the line saying why in place
    // of the notice, announced once it is back, each time; that showing starts no rewrite, the
    // next rewrite clears the line.
    void refusedReplaceComesBackToSayWhy()
    {
        PopupViewModel::Wiring wiring = scripted->wiring();
        wiring.notice = QStringLiteral("a line about this desktop");
        PopupViewModel vm(QStringLiteral("orig"), wiring);
        vm.shown();
        scripted->play(QStringLiteral("t:x done"));
        QCOMPARE(scripted->requests.size(), 1);
        QSignalSpy notice(&vm, &PopupViewModel::noticeChanged);
        QSignalSpy reopen(&vm, &PopupViewModel::reopenRequested);
        QSignalSpy announced(&vm, &PopupViewModel::announcementChanged);
        fp->workspace.frontmost.reset();
        testsupport::LogCapture log;
        vm.replace(std::function<void()>());
        fp->mainQueue.advance(1.0);
        const QString why = QStringLiteral("Nothing was replaced: no window had the focus. The "
                                           "rewrite is on the clipboard, ready to paste.");
        QVERIFY(log.contains(QStringLiteral("🔄 [PopupView] Replace result: false")));
        QVERIFY(log.contains(QStringLiteral("🔄 [PopupView] Replace wrote nothing: ") + why));
        QCOMPARE(reopen.count(), 1);
        QCOMPARE(notice.count(), 1);
        QCOMPARE(vm.notice(), why);
        QCOMPARE(vm.state(), State::Done);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>("x"));

        QCOMPARE(announced.count(), 0); // not while the popup is away

        vm.shown(); // the popup back on screen: the rewrite stays as it is
        QCOMPARE(scripted->requests.size(), 1);
        QCOMPARE(vm.resultText(), QStringLiteral("x"));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(vm.announcement(), why);
        vm.replace(std::function<void()>()); // refused again, for the same reason
        fp->mainQueue.advance(1.0);
        QCOMPARE(reopen.count(), 2);
        vm.shown();
        QCOMPARE(announced.count(), 2);
        QCOMPARE(vm.announcement(), why);
        vm.run(); // Retry
        QCOMPARE(vm.notice(), QStringLiteral("a line about this desktop"));
        QCOMPARE(vm.announcement(), QString());
        QCOMPARE(scripted->requests.size(), 2);
        vm.shown(); // a later showing runs again
        QCOMPARE(scripted->requests.size(), 3);
    }

    // A popup replaced by the next one before its Replace was refused hears nothing of it.
    void refusalAfterTheModelIsGone()
    {
        auto vm = std::make_unique<PopupViewModel>(QStringLiteral("orig"), scripted->wiring());
        reach(*vm, QStringLiteral("t:x done"));
        fp->workspace.frontmost.reset();
        vm->replace(std::function<void()>());
        vm.reset();
        testsupport::LogCapture log;
        fp->mainQueue.advance(1.0);
        QCOMPARE(log.lines().last(), QStringLiteral("🔄 [PopupView] Replace result: false"));
    }

    void paragraphsFollowLineBreaks_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("one paragraph") << QStringList{"Hel", "lo"} << QStringList{"Hello"};
        QTest::newRow("break inside a token") << QStringList{"a\nb", "c"} << QStringList{"a", "bc"};
        QTest::newRow("blank line") << QStringList{"a\n", "\n", "b"} << QStringList{"a", "", "b"};
        QTest::newRow("empty tokens change nothing")
            << QStringList{"", "a", ""} << QStringList{"a"};
    }
    void paragraphsFollowLineBreaks()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QStringList, pieces);
        PopupViewModel vm(QStringLiteral("t"), scripted->wiring());
        vm.run();
        for (const QString& t : tokens)
            scripted->last().cb.onToken(t);
        QCOMPARE(vm.resultParagraphs()->pieces(), pieces);
        QCOMPARE(vm.resultText(), tokens.join(QString()));
    }

    void longParagraphIsCutAtABlank()
    {
        PopupViewModel vm(QStringLiteral("t"), scripted->wiring());
        vm.run();
        QString all;
        for (int i = 0; i < 2000; ++i) {
            const QString token = i % 2 ? QStringLiteral("word") : QStringLiteral(" ");
            all += token;
            scripted->last().cb.onToken(token);
        }
        const QStringList pieces = vm.resultParagraphs()->pieces();
        QVERIFY(pieces.size() >= 3);
        for (const QString& p : pieces)
            QVERIFY(p.size() <= ResultParagraphs::softLimit + 4);
        QCOMPARE(vm.resultText(), all);
    }
};

QTEST_MAIN(TestPopupViewModel)
#include "tst_popupviewmodel.moc"
