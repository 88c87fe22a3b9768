// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/AccessibilityHelper.h"
#include "support/FakePlatform.h"

#include <QtTest>

using platform::PasteboardSnapshot;
namespace ax = platform::ax;
namespace keys = platform::keys;

namespace {

PasteboardSnapshot richClipboard()
{
    PasteboardSnapshot s;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append(QByteArray(4096, '\0'));
    for (int i = 0; i < png.size(); ++i)
        png[i] = char(png[i] ^ char(i * 7));
    s.formats = {{QStringLiteral("image/png"), png},
                 {QStringLiteral("text/html"), QByteArray("<b>old</b>")},
                 {QStringLiteral("text/plain;charset=utf-8"), QByteArray("old")}};
    return s;
}

PasteboardSnapshot textOnly(const QString& text)
{
    PasteboardSnapshot s;
    s.formats = {{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()}};
    return s;
}

platform::RunningApplication app(const QString& name, bool terminal = false)
{
    platform::RunningApplication a;
    a.pid = 4242;
    a.localizedName = name;
    a.wmClass = name;
    a.isTerminal = terminal;
    return a;
}

} // namespace

class TestAccessibilityHelper : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fp;

    // The frontmost program answers the synthetic copy after `afterPolls` polls.
    void copiesAfter(int afterPolls, const QString& text)
    {
        fp->keySynth.onPost = [this, afterPolls, text](int key) {
            if (key != keys::KeyC)
                return;
            const double due =
                fp->mainQueue.now() + afterPolls * AccessibilityHelper::copyPollInterval;
            fp->mainQueue.onSleep = [this, due, text](double now) {
                if (now + 1e-9 >= due && !fp->pasteboard.text()) // copy lands once
                    fp->pasteboard.externalSet(textOnly(text));
            };
        };
    }

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        fp->workspace.frontmost = app(QStringLiteral("Zenity"));
    }
    void cleanup() { fp.reset(); }

    void readsThroughAccessibilityFirst_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::newRow("a word") << "brave";
        QTest::newRow("a single blank is not empty") << " ";
        QTest::newRow("untrimmed, multi-line") << "  two\nlines  ";
    }
    void readsThroughAccessibilityFirst()
    {
        QFETCH(QString, selection);
        fp->accessibility.element->selection = selection;
        fp->pasteboard.contents = richClipboard();
        const qint64 before = fp->pasteboard.changeCount();

        QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>(selection));
        QCOMPARE(fp->accessibility.askedPids, QList<qint64>{4242});
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QCOMPARE(fp->mainQueue.totalSlept(), 0.0);
    }

    // The copy road: every format the clipboard held comes back, byte for byte.
    void copyRoadRestoresEveryFormat_data()
    {
        QTest::addColumn<int>("focusCode");
        QTest::addColumn<int>("readCode");
        QTest::addColumn<bool>("hasFrontmost");
        QTest::newRow("accessible selection is empty")
            << int(ax::Success) << int(ax::Success) << true;
        QTest::newRow("no focused element") << int(ax::NoValue) << int(ax::Success) << true;
        QTest::newRow("element without text") << int(ax::Success) << int(ax::Unsupported) << true;
        QTest::newRow("accessibility bus off") << int(ax::ApiDisabled) << int(ax::Success) << true;
        QTest::newRow("no frontmost application") << int(ax::Success) << int(ax::Success) << false;
    }
    void copyRoadRestoresEveryFormat()
    {
        QFETCH(int, focusCode);
        QFETCH(int, readCode);
        QFETCH(bool, hasFrontmost);
        if (!hasFrontmost)
            fp->workspace.frontmost.reset();
        fp->accessibility.focusCode = focusCode;
        fp->accessibility.element->readCode = readCode;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        copiesAfter(3, QStringLiteral("abc"));

        QCOMPARE(AccessibilityHelper::selectedText(),
                 std::optional<QString>(QStringLiteral("abc")));
        QCOMPARE(fp->keySynth.posted, QList<int>{keys::KeyC});
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);
        QVERIFY(qAbs(fp->mainQueue.totalSlept() - 0.15) < 1e-6);
    }

    void copyRoadGivesUpAfterOneSecond()
    {
        fp->accessibility.element->selection.clear();
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;

        QCOMPARE(AccessibilityHelper::selectedText(), std::nullopt);
        QVERIFY(qAbs(fp->mainQueue.totalSlept() - 1.0) < 1e-6);
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);
    }

    void lateCopyIsNotRead()
    {
        fp->accessibility.focusCode = ax::NoValue;
        fp->pasteboard.contents = richClipboard();
        copiesAfter(21, QStringLiteral("too late"));
        QCOMPARE(AccessibilityHelper::selectedText(), std::nullopt);
    }

    void copyRoadLeavesAnEmptyClipboardToTheCopy()
    {
        fp->accessibility.focusCode = ax::NoValue;
        copiesAfter(1, QStringLiteral("copied"));
        QCOMPARE(AccessibilityHelper::selectedText(),
                 std::optional<QString>(QStringLiteral("copied")));
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(QStringLiteral("copied")));
    }

    // Ctrl+C would interrupt the program running in a terminal.
    void terminalSelectionComesFromPrimary()
    {
        fp->workspace.frontmost = app(QStringLiteral("XTerm"), /*terminal=*/true);
        fp->accessibility.focusCode = ax::NoValue;
        fp->pasteboard.contents = richClipboard();
        const qint64 before = fp->pasteboard.changeCount();

        fp->pasteboard.primary = QStringLiteral("ls -la");
        QCOMPARE(AccessibilityHelper::selectedText(),
                 std::optional<QString>(QStringLiteral("ls -la")));
        fp->pasteboard.primary = QString();
        QCOMPARE(AccessibilityHelper::selectedText(), std::nullopt);

        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
    }

    void replaceWritesThroughAccessibility()
    {
        testsupport::LogCapture log;
        fp->pasteboard.contents = richClipboard();
        const qint64 before = fp->pasteboard.changeCount();
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("new words")));
        QCOMPARE(fp->accessibility.element->written, QList<QString>{QStringLiteral("new words")});
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QCOMPARE(fp->mainQueue.pending(), std::size_t(0));
        QCOMPARE(
            log.lines(),
            (QStringList{"🔧 [AccessibilityHelper] replaceSelectedText called with: new words...",
                         "🔧 [AccessibilityHelper] Frontmost app: Zenity",
                         "🔧 [AccessibilityHelper] Focus result: 0",
                         "🔧 [AccessibilityHelper] Got focused element, attempting AX replace...",
                         "🔧 [AccessibilityHelper] AX replace result: 0",
                         "✅ [AccessibilityHelper] AX replace successful"}));
    }

    void replaceWithoutTargetChangesNothing_data()
    {
        QTest::addColumn<bool>("hasFrontmost");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("no frontmost application")
            << false << "❌ [AccessibilityHelper] No frontmost application";
        QTest::newRow("no focused element")
            << true << "❌ [AccessibilityHelper] Failed to get focused element";
    }
    void replaceWithoutTargetChangesNothing()
    {
        QFETCH(bool, hasFrontmost);
        QFETCH(QString, lastLine);
        if (!hasFrontmost)
            fp->workspace.frontmost.reset();
        fp->accessibility.focusCode = ax::NoValue;
        fp->pasteboard.contents = richClipboard();
        testsupport::LogCapture log;
        QVERIFY(!AccessibilityHelper::replaceSelectedText(QStringLiteral("x")));
        fp->mainQueue.advance(2.0);
        QCOMPARE(log.lines().last(), lastLine);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.contents.formats, richClipboard().formats);
        if (hasFrontmost)
            QVERIFY(log.contains(QStringLiteral("🔧 [AccessibilityHelper] Focus result: -3")));
    }

    // Refused write: clipboard, Ctrl+V at 0.1 s, every format back at 0.6 s.
    void pasteRoadTimingAndRestore()
    {
        fp->accessibility.element->writeCode = ax::Unsupported;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        testsupport::LogCapture log;
        const QString text = QString(120, QLatin1Char('w'));

        QVERIFY(AccessibilityHelper::replaceSelectedText(text));
        QVERIFY(
            log.lines().first().endsWith(QString(50, QLatin1Char('w')) + QStringLiteral("...")));
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(text));
        QCOMPARE(fp->pasteboard.transientTexts, QList<QString>{text});

        fp->mainQueue.advance(0.099);
        QVERIFY(fp->keySynth.posted.isEmpty());
        fp->mainQueue.advance(0.001);
        QCOMPARE(fp->keySynth.posted, QList<int>{keys::KeyV});
        fp->mainQueue.advance(0.499);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(text));
        fp->mainQueue.advance(0.001);
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);

        const QStringList lines = log.lines();
        QCOMPARE(
            lines.mid(5),
            (QStringList{"🔧 [AccessibilityHelper] AX failed, using clipboard fallback...",
                         "🔧 [AccessibilityHelper] Text set to clipboard",
                         "🔧 [AccessibilityHelper] Sending ⌘V", "🔧 [AccessibilityHelper] ⌘V sent",
                         "🔧 [AccessibilityHelper] Clipboard restored"}));
        QCOMPARE(lines.at(4), QStringLiteral("🔧 [AccessibilityHelper] AX replace result: -4"));
    }

    // A program the accessibility bus does not know still gets the paste; a terminal does not.
    void programWithoutAccessibility_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("pastes");
        QTest::newRow("ordinary program") << false << true;
        QTest::newRow("terminal") << true << false;
    }
    void programWithoutAccessibility()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, pastes);
        fp->workspace.frontmost = app(QStringLiteral("Wish"), terminal);
        fp->accessibility.focusCode = ax::NotAccessible;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        QCOMPARE(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")), pastes);
        fp->mainQueue.advance(0.6);
        QCOMPARE(fp->keySynth.posted, pastes ? QList<int>{keys::KeyV} : QList<int>{});
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);
    }

    void pasteRoadKeepsANewerCopy()
    {
        fp->accessibility.element->writeCode = ax::Failure;
        fp->pasteboard.contents = richClipboard();
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")));
        fp->mainQueue.advance(0.3);
        fp->pasteboard.externalSet(textOnly(QStringLiteral("the user copied this")));
        fp->mainQueue.advance(1.0);
        QCOMPARE(fp->pasteboard.text(),
                 std::optional<QString>(QStringLiteral("the user copied this")));
    }

    void pasteRoadWithEmptyClipboardLeavesTheRewrite()
    {
        fp->accessibility.element->writeCode = ax::Failure;
        testsupport::LogCapture log;
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")));
        fp->mainQueue.advance(1.0);
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>(QStringLiteral("rewrite")));
        QVERIFY(!log.contains(QStringLiteral("🔧 [AccessibilityHelper] Clipboard restored")));
    }
};

QTEST_GUILESS_MAIN(TestAccessibilityHelper)
#include "tst_accessibilityhelper.moc"
