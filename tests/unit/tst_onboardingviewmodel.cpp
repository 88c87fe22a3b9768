// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/SpringMotion.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// The clipboard as the token screen reads it, counting the reads. Its owner may take its
// time (holdReads: the answers wait in heldReads) or not answer at all (timesOut).
class CountingPasteboard final : public platform::Pasteboard {
public:
    std::optional<QString> held;
    int reads = 0;
    int writes = 0;
    bool holdReads = false;
    bool timesOut = false;
    QList<TextCallback> heldReads;

    std::optional<QString> text(int) override
    {
        ++reads;
        return held;
    }
    void readText(TextCallback done, int) override
    {
        ++reads;
        if (holdReads)
            heldReads.append(std::move(done));
        else
            done({timesOut ? std::nullopt : held, timesOut});
    }
    void clear() override { ++writes; }
    void setText(const QString&, bool) override { ++writes; }
    qint64 changeCount() override { return writes; }
    QList<qint64> ownersSince(qint64) override { return {}; }
    platform::PasteboardSnapshot snapshot() override { return {}; }
    void restore(const platform::PasteboardSnapshot&) override { ++writes; }
    std::optional<QString> primaryText(int) override { return std::nullopt; }
    qint64 primaryOwnerPid() override { return 0; }
};

// Escapes for table rows: \t and \n as written, "·" for a blank the eye would miss.
QString unescape(QString s)
{
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    s.replace(QChar(0xB7), QLatin1Char(' '));
    return s;
}

} // namespace

class TestOnboardingViewModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    CountingPasteboard pasteboard;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<OnboardingViewModel> vm;
    int completions = 0;

    void makeModel(const QString& storedToken, const QStringList& storedExamples)
    {
        static int n = 0;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("o%1.conf").arg(++n)),
                                        QSettings::IniFormat),
            &fp->credentials);
        if (!storedToken.isEmpty())
            store->setApiKey(storedToken);
        store->setExamples(storedExamples);
        vm = std::make_unique<OnboardingViewModel>(*store, fp->mainQueue, pasteboard,
                                                   [this] { ++completions; });
    }

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        pasteboard = CountingPasteboard();
        completions = 0;
    }
    void cleanup()
    {
        vm.reset();
        store.reset();
        fp.reset();
    }

    // The flow as a script of what the user does and the clock, and what it leads to.
    // Events: clip:TEXT (the clipboard holds TEXT), clip-none, clip-slow (its owner answers
    // only at clip-answer), clip-silent (it never answers), paste, clear, continue, advance,
    // sample:TEXT (typed into the editor), finish (Finish setup), skip (Skip for now: the
    // same operation), wait:SECONDS; the keyring: keyring-down:no-service|locked (it fails
    // the next calls so), keyring-up, keyring-slow (calls wait for keyring-answer); and
    // checks along the way: step?N, done?N (completions), valid?0|1, saving?0|1,
    // error?TEXT (the line under the field; error? for none).
    void flow_data()
    {
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<QStringList>("storedExamples");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("keyInput");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<bool>("keyValid");
        QTest::addColumn<int>("shakes");
        QTest::addColumn<int>("completed");
        QTest::addColumn<QStringList>("log");

        const QString empty;
        const QStringList none;
        const QString called = QStringLiteral("🔑 validateAndAdvance called, token entered");
        const QString calledEmpty = QStringLiteral("🔑 validateAndAdvance called, no token");
        const QString refused = QStringLiteral("❌ Token is empty, triggering shake");
        const QString shake = QStringLiteral("🟡 Triggering shake animation");
        const QString advancing = QStringLiteral("➡️ Advancing to next step...");
        const QString pasted = QStringLiteral("📋 Pasted from clipboard");
        const QString noService = QStringLiteral(
            "Quorvel could not store the token in the keyring: no keyring is running.");
        const QString stayedLocked =
            QStringLiteral("Quorvel could not store the token in the keyring: it stayed locked.");
        const QString storeFailed = QStringLiteral("❌ [StorageManager] ");

        QTest::newRow("first start: welcome, empty field")
            << empty << none << QStringList{} << 0 << empty << empty << none << false << 0 << 0
            << none;
        QTest::newRow("empty token refused with the shake")
            << empty << none << QStringList{"advance", "continue", "wait:0.5"} << 1 << empty
            << empty << none << false << 1 << 0 << QStringList{calledEmpty, refused, shake};
        QTest::newRow("whitespace on the clipboard empties the field; Continue refused")
            << empty << none
            << QStringList{"advance", "clip:··\\t\\n·", "paste", "continue", "wait:1"} << 1 << empty
            << empty << none << false << 1 << 0 << QStringList{pasted, calledEmpty, refused, shake};
        QTest::newRow("a stored token of blanks is refused, not stored again")
            << "·\\t·" << none << QStringList{"advance", "continue", "wait:1"} << 1 << "·\\t·"
            << "·\\t·" << none << false << 1 << 0 << QStringList{calledEmpty, refused, shake};
        QTest::newRow("a second empty Continue within the shake starts no second shake")
            << empty << none << QStringList{"advance",  "continue", "wait:0.2", "continue",
                                            "wait:0.4", "continue", "wait:0.6"}
            << 1 << empty << empty << none << false << 2 << 0
            << QStringList{calledEmpty, refused,     shake,   calledEmpty, refused,
                           shake,       calledEmpty, refused, shake};
        QTest::newRow("pasted token trimmed of blanks and line breaks, inner spaces kept")
            << empty << none
            << QStringList{"advance", "clip:\\n··sk·en-1\\t\\r\\n", "paste", "continue", "wait:0.6"}
            << 2 << "sk·en-1"
            << "sk·en-1" << none << true << 0 << 0 << QStringList{pasted, called, advancing};
        QTest::newRow("surrounding blanks stored trimmed, the field keeps them")
            << "··sk-2\\t" << none << QStringList{"advance", "continue", "step?1", "wait:0.6"} << 2
            << "··sk-2\\t"
            << "sk-2" << none << true << 0 << 0 << QStringList{called, advancing};
        QTest::newRow("a stored token is pre-filled; Continue stores it again and moves on")
            << "sk-3" << none
            << QStringList{"advance", "continue", "wait:0.59", "step?1", "wait:0.01"} << 2 << "sk-3"
            << "sk-3" << none << true << 0 << 0 << QStringList{called, advancing};
        QTest::newRow("no text on the clipboard: the field keeps its content")
            << "sk-4" << none << QStringList{"advance", "clip-none", "paste"} << 1 << "sk-4"
            << "sk-4" << none << false << 0 << 0
            << QStringList{QStringLiteral("📋 No string content in clipboard")};
        QTest::newRow("paste over a filled field replaces it")
            << "sk-5" << none << QStringList{"advance", "clip:sk-6", "paste"} << 1 << "sk-6"
            << "sk-5" << none << false << 0 << 0 << QStringList{pasted};
        QTest::newRow("Clear empties the field; Continue is refused")
            << "sk-7" << none << QStringList{"advance", "clear", "continue"} << 1 << empty << "sk-7"
            << none << false << 1 << 0 << QStringList{calledEmpty, refused, shake};
        QTest::newRow("once accepted, Paste and Clear change nothing")
            << empty << none << QStringList{"advance",    "clip:sk-8", "paste", "continue",
                                            "clip:other", "paste",     "clear"}
            << 1 << "sk-8"
            << "sk-8" << none << true << 0 << 0 << QStringList{pasted, called};
        QTest::newRow("a double Continue in the pause advances once; the flow can still finish")
            << empty << none
            << QStringList{"advance",     "clip:sk-9", "paste",   "continue", "wait:0.3",
                           "continue",    "wait:0.6",  "step?2",  "wait:5",   "step?2",
                           "sample:mine", "finish",    "wait:1.6"}
            << 3 << "sk-9"
            << "sk-9" << QStringList{"mine"} << true << 0 << 1
            << QStringList{pasted, called,
                           QStringLiteral("🔑 validateAndAdvance called, token already accepted"),
                           advancing};
        QTest::newRow("no keyring service: not accepted, the line says why, no advance")
            << empty << none
            << QStringList{"advance",
                           "clip:sk-b",
                           "paste",
                           "keyring-down:no-service",
                           "continue",
                           "valid?0",
                           "error?" + noService,
                           "wait:1",
                           "step?1"}
            << 1 << "sk-b"
            << "sk-b" << none << false << 0 << 0
            << QStringList{pasted, called, storeFailed + noService};
        QTest::newRow("a locked keyring whose prompt is dismissed; Try again once it is unlocked")
            << empty << none << QStringList{"advance",    "clip:sk-c",
                                            "paste",      "keyring-down:locked",
                                            "continue",   "error?" + stayedLocked,
                                            "wait:1",     "step?1",
                                            "keyring-up", "continue",
                                            "error?",     "valid?1",
                                            "wait:0.6"}
            << 2 << "sk-c"
            << "sk-c" << none << true << 0 << 0
            << QStringList{pasted, called, storeFailed + stayedLocked, called, advancing};
        QTest::newRow(
            "Continue waits for the keyring; Continue, Paste and Clear do nothing meanwhile")
            << empty << none
            << QStringList{"advance",  "clip:sk-d", "paste",    "keyring-slow",   "continue",
                           "saving?1", "valid?0",   "continue", "clip:other",     "paste",
                           "clear",    "wait:1",    "step?1",   "keyring-answer", "saving?0",
                           "valid?1",  "wait:0.6"}
            << 2 << "sk-d"
            << "sk-d" << none << true << 0 << 0
            << QStringList{pasted, called,
                           QStringLiteral("🔑 validateAndAdvance called, token already accepted"),
                           advancing};
        QTest::newRow(
            "a clipboard owner that does not answer: said so, the field keeps its content")
            << "sk-e" << none << QStringList{"advance", "clip-silent", "paste"} << 1 << "sk-e"
            << "sk-e" << none << false << 0 << 0
            << QStringList{QStringLiteral("📋 Clipboard read timed out: its owner did not answer")};
        QTest::newRow("a slow clipboard's answer after Continue changes nothing")
            << "sk-f" << none << QStringList{"advance",  "clip-slow",   "clip:sk-other", "paste",
                                             "continue", "clip-answer", "wait:0.6"}
            << 2 << "sk-f"
            << "sk-f" << none << true << 0 << 0 << QStringList{called, advancing};
        QTest::newRow("Finish setup stores the sample as typed and completes 1.6 s later")
            << "sk-a" << none
            << QStringList{"advance",  "continue", "wait:0.6",  "sample:·Hello\\tthere·",
                           "finish",   "step?3",   "wait:1.59", "done?0",
                           "wait:0.01"}
            << 3 << "sk-a"
            << "sk-a" << QStringList{"·Hello\\tthere·"} << true << 0 << 1
            << QStringList{called, advancing};
        QTest::newRow("a store that held samples holds only the new one")
            << "sk-a" << QStringList{"old one", "old two"}
            << QStringList{"advance", "advance", "sample:new", "finish", "wait:1.6"} << 3 << "sk-a"
            << "sk-a" << QStringList{"new"} << false << 0 << 1 << none;
        QTest::newRow("a blank sample is not stored; the flow finishes all the same")
            << "sk-a" << QStringList{"kept"}
            << QStringList{"advance", "advance", "sample:··\\t·", "finish", "wait:1.6"} << 3
            << "sk-a"
            << "sk-a" << QStringList{"kept"} << false << 0 << 1 << none;
        QTest::newRow("a sample of blank lines is blank too: the samples stay")
            << "sk-a" << QStringList{"kept"}
            << QStringList{"advance", "advance", "sample:\\n·\\n", "finish"} << 3 << "sk-a"
            << "sk-a" << QStringList{"kept"} << false << 0 << 0 << none;
        QTest::newRow("Skip for now with an empty editor keeps the samples")
            << "sk-a" << QStringList{"kept"}
            << QStringList{"advance", "advance", "skip", "wait:1.6"} << 3 << "sk-a"
            << "sk-a" << QStringList{"kept"} << false << 0 << 1 << none;
        QTest::newRow("Skip for now with text stores it, as Finish setup does")
            << "sk-a" << QStringList{"old"}
            << QStringList{"advance", "advance", "sample:skipped but kept", "skip", "wait:1.6"} << 3
            << "sk-a"
            << "sk-a" << QStringList{"skipped but kept"} << false << 0 << 1 << none;
        QTest::newRow("advance at done stays at done")
            << "sk-a" << none << QStringList{"advance", "advance", "advance", "advance", "advance"}
            << 3 << "sk-a"
            << "sk-a" << none << false << 0 << 0 << none;
        QTest::newRow("a double Finish completes twice, 1.6 s after each press")
            << "sk-a" << none
            << QStringList{"advance",  "advance", "sample:s",  "finish", "wait:0.5", "finish",
                           "wait:1.1", "done?1",  "wait:0.49", "done?1", "wait:0.01"}
            << 3 << "sk-a"
            << "sk-a" << QStringList{"s"} << false << 0 << 2 << none;
    }
    void flow()
    {
        QFETCH(QString, storedToken);
        QFETCH(QStringList, storedExamples);
        QFETCH(QStringList, events);
        QFETCH(int, step);
        QFETCH(QString, keyInput);
        QFETCH(QString, apiKey);
        QFETCH(QStringList, examples);
        QFETCH(bool, keyValid);
        QFETCH(int, shakes);
        QFETCH(int, completed);
        QFETCH(QStringList, log);
        for (QString& e : storedExamples)
            e = unescape(e);
        for (QString& e : examples)
            e = unescape(e);

        makeModel(unescape(storedToken), storedExamples);
        const int keyringWritesBefore = fp->credentials.writes;
        int shakeStarts = 0;
        connect(vm.get(), &OnboardingViewModel::shakeKeyChanged, this, [&] {
            if (vm->shakeKey())
                ++shakeStarts;
        });
        testsupport::LogCapture capture;

        for (const QString& event : events) {
            const QString arg = unescape(event.section(QLatin1Char(':'), 1));
            if (event.startsWith(QLatin1String("clip:")))
                pasteboard.held = arg;
            else if (event == QLatin1String("clip-none"))
                pasteboard.held.reset();
            else if (event == QLatin1String("clip-slow"))
                pasteboard.holdReads = true;
            else if (event == QLatin1String("clip-silent"))
                pasteboard.timesOut = true;
            else if (event == QLatin1String("clip-answer")) {
                pasteboard.holdReads = false;
                for (const auto& done : std::exchange(pasteboard.heldReads, {}))
                    done({pasteboard.held, false});
            } else if (event == QLatin1String("paste")) {
                // One read per Paste; none once the token is accepted (no Paste is shown) or
                // on its way to the keyring.
                const int before = pasteboard.reads;
                const bool taken = vm->keyValid() || vm->isSavingKey();
                vm->pasteFromClipboard();
                QCOMPARE(pasteboard.reads - before, taken ? 0 : 1);
            } else if (event.startsWith(QLatin1String("keyring-down:"))) {
                fp->credentials.available = false;
                fp->credentials.failure = arg == QLatin1String("locked")
                                              ? platform::CredentialStore::Failure::Locked
                                              : platform::CredentialStore::Failure::NoService;
            } else if (event == QLatin1String("keyring-up"))
                fp->credentials.available = true;
            else if (event == QLatin1String("keyring-slow"))
                fp->credentials.hold = true;
            else if (event == QLatin1String("keyring-answer")) {
                fp->credentials.hold = false;
                fp->credentials.answerHeld();
            } else if (event.startsWith(QLatin1String("valid?")))
                QVERIFY2(vm->keyValid() == (event.mid(6) == QLatin1String("1")), qPrintable(event));
            else if (event.startsWith(QLatin1String("saving?")))
                QVERIFY2(vm->isSavingKey() == (event.mid(7) == QLatin1String("1")),
                         qPrintable(event));
            else if (event.startsWith(QLatin1String("error?")))
                QCOMPARE(vm->keyError(), event.mid(6));
            else if (event == QLatin1String("clear"))
                vm->clearKey();
            else if (event == QLatin1String("continue"))
                vm->validateAndAdvance();
            else if (event == QLatin1String("advance"))
                vm->advance();
            else if (event.startsWith(QLatin1String("sample:")))
                vm->setSampleText(arg);
            else if (event == QLatin1String("finish") || event == QLatin1String("skip"))
                vm->finishOnboarding();
            else if (event.startsWith(QLatin1String("wait:")))
                fp->mainQueue.advance(arg.toDouble());
            else if (event.startsWith(QLatin1String("step?")))
                QVERIFY2(int(vm->currentStep()) == event.mid(5).toInt(), qPrintable(event));
            else if (event.startsWith(QLatin1String("done?")))
                QVERIFY2(completions == event.mid(5).toInt(), qPrintable(event));
            else
                QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
        }

        QCOMPARE(int(vm->currentStep()), step);
        QCOMPARE(vm->keyInput(), unescape(keyInput));
        QCOMPARE(store->apiKey(), unescape(apiKey));
        QCOMPARE(store->examples(), examples);
        QCOMPARE(vm->keyValid(), keyValid);
        QCOMPARE(shakeStarts, shakes);
        QCOMPARE(completions, completed);
        QCOMPARE(capture.lines(), log);
        // The shake is re-armed once its half second is over.
        fp->mainQueue.advance(OnboardingViewModel::shakeLength);
        QVERIFY(!vm->shakeKey());
        // Only an accepted token reaches the keyring, once.
        QCOMPARE(fp->credentials.writes - keyringWritesBefore, keyValid ? 1 : 0);
        QCOMPARE(pasteboard.writes, 0); // Quorvel never puts anything on the clipboard here

        // No log line carries any piece of a token.
        const QString token = OnboardingViewModel::trimmedBlanks(vm->keyInput());
        if (!token.isEmpty())
            for (const QString& line : capture.lines())
                QVERIFY2(!line.contains(token), qPrintable(line));
    }

    // What the header and the buttons show, step by step and field by field.
    void shownFacts_data()
    {
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<int>("advances");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("canContinue");
        QTest::addColumn<bool>("canFinish");
        QTest::newRow("welcome") << QString() << 0 << QString() << "1 of 3" << QString() << false
                                 << false;
        QTest::newRow("token screen, a token") << "abc" << 1 << QString() << "2 of 3"
                                               << "•••" << true << false;
        QTest::newRow("blanks around a token count in the mask")
            << "·a·" << 1 << QString() << "2 of 3"
            << "•••" << true << false;
        QTest::newRow("only blanks: masked, but Continue disabled")
            << "·\\t" << 1 << QString() << "2 of 3"
            << "••" << false << false;
        QTest::newRow("one bullet per character the user sees")
            << QStringLiteral("e\u0301👍🏽x") << 1 << QString() << "2 of 3"
            << "•••" << true << false;
        QTest::newRow("sample screen, blank sample") << "t" << 2 << "·\\t·"
                                                     << "3 of 3"
                                                     << "•" << true << false;
        QTest::newRow("sample screen, blank lines") << "t" << 2 << "\\n·\\r\\n"
                                                    << "3 of 3"
                                                    << "•" << true << false;
        QTest::newRow("sample screen, one space then text") << "t" << 2 << "·x"
                                                            << "3 of 3"
                                                            << "•" << true << true;
        QTest::newRow("closing screen still says 3 of 3") << "t" << 3 << QString() << "3 of 3"
                                                          << "•" << true << false;
        QTest::newRow("advancing past the end changes nothing") << "t" << 9 << QString() << "3 of 3"
                                                                << "•" << true << false;
    }
    void shownFacts()
    {
        QFETCH(QString, storedToken);
        QFETCH(int, advances);
        QFETCH(QString, sample);
        QFETCH(QString, counter);
        QFETCH(QString, mask);
        QFETCH(bool, canContinue);
        QFETCH(bool, canFinish);
        makeModel(unescape(storedToken), {});
        for (int i = 0; i < advances; ++i)
            vm->advance();
        vm->setSampleText(unescape(sample));
        QCOMPARE(vm->stepCounterText(), counter);
        QCOMPARE(vm->stepNumber(), counter.left(1).toInt());
        QCOMPARE(vm->maskedKey(), mask);
        QCOMPARE(vm->hasKeyInput(), !mask.isEmpty());
        QCOMPARE(vm->canContinue(), canContinue);
        QCOMPARE(vm->canFinish(), canFinish);
    }

    void stepsFromRawValues()
    {
        for (int raw : {-1, 4, 100})
            QVERIFY(!OnboardingViewModel::stepFromRaw(raw));
        for (int raw = 0; raw <= 3; ++raw)
            QCOMPARE(int(*OnboardingViewModel::stepFromRaw(raw)), raw);
    }

    // Which characters count as blanks and line breaks at the ends.
    void trimming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("blanks");
        QTest::addColumn<QString>("blanksAndBreaks");
        QTest::newRow("spaces and tabs") << "·\\t·a·b\\t·"
                                         << "a·b"
                                         << "a·b";
        QTest::newRow("line breaks stay for the sample") << "\\n·a\\r\\n"
                                                         << "\\n·a\\r\\n"
                                                         << "a";
        QTest::newRow("no-break and ideographic spaces are blanks")
            << QStringLiteral("\u00A0\u3000a\u2009") << "a"
            << "a";
        QTest::newRow("line and paragraph separators are line breaks")
            << QStringLiteral("\u2028a\u2029\u0085") << QStringLiteral("\u2028a\u2029\u0085")
            << "a";
        QTest::newRow("a zero-width space is neither")
            << QStringLiteral("\u200Ba") << QStringLiteral("\u200Ba") << QStringLiteral("\u200Ba");
        QTest::newRow("nothing but blanks") << "·\\t"
                                            << ""
                                            << "";
    }
    void trimming()
    {
        QFETCH(QString, text);
        QFETCH(QString, blanks);
        QFETCH(QString, blanksAndBreaks);
        QCOMPARE(OnboardingViewModel::trimmedBlanks(unescape(text)), unescape(blanks));
        QCOMPARE(OnboardingViewModel::trimmedBlanksAndLineBreaks(unescape(text)),
                 unescape(blanksAndBreaks));
    }

    // A model dropped with its window before its delayed steps come due: they do nothing,
    // except the completion, which belongs to the host.
    void delayedStepsOutliveTheModel()
    {
        makeModel(QStringLiteral("sk-a"), {});
        vm->advance();
        vm->validateAndAdvance();
        vm->clearKey();
        vm->advance();
        vm->finishOnboarding();
        vm.reset();
        testsupport::LogCapture capture;
        fp->mainQueue.advance(5);
        QCOMPARE(completions, 1);
        QCOMPARE(capture.lines(), QStringList());
    }

    // Qt Quick's SpringAnimation, stepped as it steps (16 ms frames), with the parameters
    // converted from a response and damping fraction, follows the continuous spring those
    // describe: the same position at every frame.
    void springConversionMatchesTheContinuousSpring_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("fraction");
        QTest::newRow("step change 0.42 / 0.82") << 0.42 << 0.82;
        QTest::newRow("capsules 0.4 / 0.7") << 0.4 << 0.7;
        QTest::newRow("entrance 0.5 / 0.75") << 0.5 << 0.75;
        QTest::newRow("check mark 0.5 / 0.6") << 0.5 << 0.6;
        QTest::newRow("shake settle 0.5 / 1.0, critically damped") << 0.5 << 1.0;
        QTest::newRow("overdamped 0.3 / 1.5") << 0.3 << 1.5;
    }
    void springConversionMatchesTheContinuousSpring()
    {
        QFETCH(double, response);
        QFETCH(double, fraction);
        const auto p = springmotion::forResponse(response, fraction);
        QVERIFY(p.damping > 0 && p.damping < 1); // SpringAnimation caps damping at 1
        QVERIFY(p.spring > 0);

        // From 1 to 0, at rest: the continuous solution of x'' + 2 z w x' + w^2 x = 0.
        const double w = 2 * std::numbers::pi / response;
        const double z = fraction;
        auto exact = [&](double t) {
            if (z < 1) {
                const double wd = w * std::sqrt(1 - z * z);
                return std::exp(-z * w * t) * (std::cos(wd * t) + z * w / wd * std::sin(wd * t));
            }
            if (z == 1)
                return std::exp(-w * t) * (1 + w * t);
            const double r = w * std::sqrt(z * z - 1);
            const double a = -z * w + r, b = -z * w - r;
            return (b * std::exp(a * t) - a * std::exp(b * t)) / (b - a);
        };
        // The discrete map starts from the same state at frame 0 and frame 1.
        const double h = springmotion::frameSeconds;
        double x = exact(h);
        double v = (exact(h) - exact(0)) / h;
        double worst = 0;
        double minimum = 1;
        for (int frame = 1; frame < int(3 * response / h); ++frame) {
            worst = std::max(worst, std::abs(x - exact(frame * h)));
            minimum = std::min(minimum, x);
            v = v + p.spring * (0 - x) - p.damping * v;
            x += v * h;
        }
        QVERIFY2(worst < 1e-9, qPrintable(QString::number(worst)));
        // Overshoot only below critical damping.
        QCOMPARE(minimum < -1e-6, fraction < 1);
    }
};

QTEST_GUILESS_MAIN(TestOnboardingViewModel)
#include "tst_onboardingviewmodel.moc"
