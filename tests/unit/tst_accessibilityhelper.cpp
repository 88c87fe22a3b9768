// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibility/AccessibilityHelper.h"
#include "support/FakePlatform.h"

#include <QtTest>

using platform::ElementKind;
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

constexpr qint64 frontmostPid = 4242;
constexpr qint64 managerPid = 5151; // a clipboard manager
constexpr qint64 elsewherePid = 6262;

platform::RunningApplication app(const QString& name, bool terminal = false)
{
    platform::RunningApplication a;
    a.pid = frontmostPid;
    a.windowId = 77;
    a.localizedName = name;
    a.wmClass = name;
    a.isTerminal = terminal;
    return a;
}

// Who acts on the clipboard while the copy road polls, and after how many polls.
struct Step {
    int afterPolls;
    qint64 pid;
    QString text;
};

} // namespace

class TestAccessibilityHelper : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::FakePlatform> fp;
    QStringList told; // what a replace told the user

    // The focused field holds "hello brave world" with "brave" selected.
    platform::FakeElement& braveSelected()
    {
        auto& field = *fp->accessibility.element;
        field.text = QStringLiteral("hello brave world");
        field.range = {6, 11};
        field.selection = QStringLiteral("brave");
        return field;
    }

    AccessibilityHelper::RefusalHandler listen()
    {
        return [this](const QString& line) { told.append(line); };
    }

    void duringCopy(const QList<Step>& steps)
    {
        fp->keySynth.onPost = [this, steps](int key) {
            if (key != keys::KeyC)
                return;
            const double start = fp->mainQueue.now();
            auto left = std::make_shared<QList<Step>>(steps);
            fp->mainQueue.onSleep = [this, start, left](double now) {
                while (!left->isEmpty() &&
                       now + 1e-9 >= start + left->first().afterPolls *
                                                 AccessibilityHelper::copyPollInterval) {
                    const Step step = left->takeFirst();
                    fp->pasteboard.externalSet(textOnly(step.text), step.pid);
                }
            };
        };
    }
    // The frontmost program answers the synthetic copy after `afterPolls` polls.
    void copiesAfter(int afterPolls, const QString& text)
    {
        duringCopy({{afterPolls, frontmostPid, text}});
    }

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        fp->workspace.frontmost = app(QStringLiteral("Zenity"));
        told.clear();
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
        QTest::newRow("accessible selection is empty") << int(ax::Success) << int(ax::Success);
        QTest::newRow("no focused element") << int(ax::NoValue) << int(ax::Success);
        QTest::newRow("element without text") << int(ax::Success) << int(ax::Unsupported);
        QTest::newRow("accessibility bus off") << int(ax::ApiDisabled) << int(ax::Success);
        QTest::newRow("not on the accessibility bus") << int(ax::NotAccessible) << int(ax::Success);
    }
    void copyRoadRestoresEveryFormat()
    {
        QFETCH(int, focusCode);
        QFETCH(int, readCode);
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

    // Nothing to copy from, and nobody whose copy could be told from a clipboard manager's.
    void noFrontmostApplicationReadsNothing()
    {
        fp->workspace.frontmost.reset();
        fp->pasteboard.contents = richClipboard();
        const qint64 before = fp->pasteboard.changeCount();
        QCOMPARE(AccessibilityHelper::selectedText(), std::nullopt);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
    }

    // The clipboard's new owner must be the frontmost program: a manager that refills the
    // emptied clipboard brings back the user's old text, which is not the selection.
    void copyRoadTakesOnlyTheFrontmostProgramsCopy_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> nothing;
        QTest::newRow("manager refills, nothing selected")
            << QList<Step>{{1, managerPid, "old clipboard"}} << nothing;
        QTest::newRow("manager refills, then the program copies")
            << QList<Step>{{1, managerPid, "old clipboard"}, {4, frontmostPid, "selected"}}
            << std::optional<QString>("selected");
        QTest::newRow("manager takes the program's copy over at once")
            << QList<Step>{{2, frontmostPid, "selected"}, {2, managerPid, "selected"}}
            << std::optional<QString>("selected");
        QTest::newRow("the program copies, then a slow manager refills with the old text")
            << QList<Step>{{2, frontmostPid, "selected"}, {2, managerPid, "old"}} << nothing;
        QTest::newRow("another program copies meanwhile")
            << QList<Step>{{1, elsewherePid, "not ours"}} << nothing;
    }
    void copyRoadTakesOnlyTheFrontmostProgramsCopy()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(std::optional<QString>, expected);
        fp->accessibility.focusCode = ax::NotAccessible;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        duringCopy(steps);
        QCOMPARE(AccessibilityHelper::selectedText(), expected);
        QCOMPARE(fp->keySynth.posted, QList<int>{keys::KeyC});
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);
    }

    // What could not be saved is never cleared: PRIMARY of the frontmost program instead.
    void incompleteSnapshotLeavesTheClipboard_data()
    {
        QTest::addColumn<qint64>("primaryOwner");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("the program's own PRIMARY") << frontmostPid << std::optional<QString>("sel");
        QTest::newRow("PRIMARY of another program") << elsewherePid << std::optional<QString>();
        QTest::newRow("no PRIMARY") << qint64(0) << std::optional<QString>();
    }
    void incompleteSnapshotLeavesTheClipboard()
    {
        QFETCH(qint64, primaryOwner);
        QFETCH(std::optional<QString>, expected);
        testsupport::LogCapture log;
        fp->accessibility.focusCode = ax::NotAccessible;
        fp->pasteboard.contents = richClipboard();
        fp->pasteboard.snapshotsIncomplete = 1;
        fp->pasteboard.primary = primaryOwner ? std::optional<QString>("sel") : std::nullopt;
        fp->pasteboard.primaryOwner = primaryOwner;
        const qint64 before = fp->pasteboard.changeCount();
        copiesAfter(1, QStringLiteral("copied"));

        QCOMPARE(AccessibilityHelper::selectedText(), expected);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QCOMPARE(fp->pasteboard.contents.formats, richClipboard().formats);
        QVERIFY(log.contains(QStringLiteral(
            "🔧 [AccessibilityHelper] Clipboard could not be saved whole, leaving it as it is")));
    }

    // A program that does not answer the bus in time would take a copy late, after the
    // clipboard was put back.
    void unresponsiveProgramIsNotCopiedFrom()
    {
        testsupport::LogCapture log;
        fp->accessibility.focusCode = ax::CannotComplete;
        fp->pasteboard.contents = richClipboard();
        const qint64 before = fp->pasteboard.changeCount();
        QCOMPARE(AccessibilityHelper::selectedText(), std::nullopt);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QVERIFY(log.contains(
            QStringLiteral("❌ [AccessibilityHelper] Frontmost app is not answering, not copying")));
    }

    // Ctrl+C would interrupt the program running in a terminal, and in Emacs it waits for the
    // rest of a command: their own accessible text, or their own PRIMARY, and never someone
    // else's. Whether the program is one of them, the focused element tells where the bus
    // names it; the process's pseudo-terminal and the window class where it does not.
    void readWithoutKeys_data()
    {
        QTest::addColumn<QString>("program");  // its window class
        QTest::addColumn<bool>("byProcess");   // the workspace knows it for a terminal
        QTest::addColumn<int>("focusCode");    // the bus's answer for its focus
        QTest::addColumn<ElementKind>("kind"); // what the focused element is
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<qint64>("primaryOwner");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> nothing;
        const std::optional<QString> primary("ls -la");
        const QString termit = QStringLiteral("Termit");
        const auto other = ElementKind::Other;
        const auto terminal = ElementKind::Terminal;
        QTest::newRow("terminal off the bus, its own PRIMARY")
            << termit << true << int(ax::NotAccessible) << other << QString() << frontmostPid
            << primary;
        QTest::newRow("terminal off the bus, PRIMARY highlighted in another program")
            << termit << true << int(ax::NotAccessible) << other << QString() << elsewherePid
            << nothing;
        QTest::newRow("terminal off the bus, nothing highlighted")
            << termit << true << int(ax::NotAccessible) << other << QString() << qint64(0)
            << nothing;
        QTest::newRow("terminal screen on the bus, its selection")
            << termit << false << int(ax::Success) << terminal << "echo hi" << elsewherePid
            << std::optional<QString>("echo hi");
        QTest::newRow("terminal screen on the bus, nothing selected, own PRIMARY")
            << termit << false << int(ax::Success) << terminal << QString() << frontmostPid
            << primary;
        QTest::newRow("terminal screen on the bus, stale PRIMARY elsewhere")
            << termit << false << int(ax::Success) << terminal << QString() << elsewherePid
            << nothing;
        QTest::newRow("editor's terminal pane focused, its own PRIMARY")
            << "Geany" << true << int(ax::Success) << terminal << QString() << frontmostPid
            << primary;
        QTest::newRow("editor holding a terminal, a button focused: its own PRIMARY")
            << "Geany" << true << int(ax::Success) << other << QString() << frontmostPid << primary;
        QTest::newRow("Emacs, its buffer focused (a panel on the bus), its own PRIMARY")
            << "Emacs" << false << int(ax::Success) << other << QString() << frontmostPid
            << primary;
        QTest::newRow("Emacs, PRIMARY highlighted in another program")
            << "Emacs" << false << int(ax::Success) << other << QString() << elsewherePid
            << nothing;
        QTest::newRow("Emacs off the bus, its own PRIMARY")
            << "Emacs" << false << int(ax::NotAccessible) << other << QString() << frontmostPid
            << primary;
        QTest::newRow("Emacs running a shell, its own PRIMARY")
            << "Emacs" << true << int(ax::Success) << other << QString() << frontmostPid << primary;
        QTest::newRow("gVim not answering the bus, its own PRIMARY")
            << "Gvim" << false << int(ax::CannotComplete) << other << QString() << frontmostPid
            << primary;
    }
    void readWithoutKeys()
    {
        QFETCH(QString, program);
        QFETCH(bool, byProcess);
        QFETCH(int, focusCode);
        QFETCH(ElementKind, kind);
        QFETCH(QString, accessible);
        QFETCH(qint64, primaryOwner);
        QFETCH(std::optional<QString>, expected);
        fp->workspace.frontmost = app(program, byProcess);
        fp->accessibility.focusCode = focusCode;
        fp->accessibility.element->kind = kind;
        fp->accessibility.element->selection = accessible;
        fp->pasteboard.contents = richClipboard();
        fp->pasteboard.primary = QStringLiteral("ls -la");
        fp->pasteboard.primaryOwner = primaryOwner;
        const qint64 before = fp->pasteboard.changeCount();

        QCOMPARE(AccessibilityHelper::selectedText(), expected);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QCOMPARE(fp->mainQueue.totalSlept(), 0.0);
    }

    // The text beside a terminal, or a toolkit's text field in a program with keys of its own,
    // copies and pastes as any other: the copy road reads it, the accessible write goes in.
    void textFieldsTakeKeysWhereverTheyAre_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("byProcess");
        QTest::newRow("editor holding a terminal, its text focused") << "Geany" << true;
        QTest::newRow("terminal emulator, its search field focused") << "XTerm" << true;
        QTest::newRow("Emacs, a field of its file dialog focused") << "Emacs" << false;
    }
    void textFieldsTakeKeysWhereverTheyAre()
    {
        QFETCH(QString, program);
        QFETCH(bool, byProcess);
        fp->workspace.frontmost = app(program, byProcess);
        fp->accessibility.element->kind = ElementKind::EditableText;
        fp->pasteboard.contents = richClipboard();
        copiesAfter(2, QStringLiteral("abc"));
        QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("abc"));
        QCOMPARE(fp->keySynth.posted, QList<int>{keys::KeyC});

        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()));
        QCOMPARE(fp->accessibility.element->written, QList<QString>{QStringLiteral("rewrite")});
        QVERIFY(told.isEmpty());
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

    // Nothing to write into: the rewrite waits on the clipboard, and the user is told.
    void replaceWithoutTargetLeavesTheRewrite_data()
    {
        QTest::addColumn<bool>("hasFrontmost");
        QTest::addColumn<QString>("failLine");
        QTest::addColumn<QString>("told");
        QTest::newRow("no frontmost application")
            << false << "❌ [AccessibilityHelper] No frontmost application"
            << "Nothing was replaced: no window had the focus. The rewrite is on the clipboard, "
               "ready to paste.";
        QTest::newRow("no focused element")
            << true << "❌ [AccessibilityHelper] Failed to get focused element"
            << "Nothing was replaced: Quorvel found no text field with the focus in Zenity. The "
               "rewrite is on the clipboard, ready to paste.";
    }
    void replaceWithoutTargetLeavesTheRewrite()
    {
        QFETCH(bool, hasFrontmost);
        QFETCH(QString, failLine);
        QFETCH(QString, told);
        if (!hasFrontmost)
            fp->workspace.frontmost.reset();
        fp->accessibility.focusCode = ax::NoValue;
        fp->pasteboard.contents = richClipboard();
        testsupport::LogCapture log;
        QVERIFY(!AccessibilityHelper::replaceSelectedText(QStringLiteral("x"), listen()));
        fp->mainQueue.advance(2.0);
        QVERIFY(log.contains(failLine));
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>("x"));
        QVERIFY(fp->pasteboard.transientTexts.isEmpty()); // kept, as a copy is
        QCOMPARE(this->told, QStringList{told});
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

    // A desktop where no key can be sent (GNOME on Wayland): the copy and paste roads are off.
    // Nothing touches the clipboard, no time is spent waiting, and a write that did not happen
    // is not reported as one.
    void clipboardRoadsOffWhereNoKeysCanBeSent_data()
    {
        QTest::addColumn<int>("focusCode");
        QTest::addColumn<int>("writeCode");
        QTest::newRow("accessible element refuses the write")
            << int(ax::Success) << int(ax::Unsupported);
        QTest::newRow("program not on the accessibility bus")
            << int(ax::NotAccessible) << int(ax::Success);
    }
    void clipboardRoadsOffWhereNoKeysCanBeSent()
    {
        QFETCH(int, focusCode);
        QFETCH(int, writeCode);
        fp->keySynth.unavailable = QStringLiteral("no keys here");
        fp->accessibility.focusCode = focusCode;
        fp->accessibility.element->writeCode = writeCode;
        fp->accessibility.element->selection = QString();
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        const qint64 before = fp->pasteboard.changeCount();

        QCOMPARE(AccessibilityHelper::selectedText(), std::nullopt);
        QCOMPARE(fp->mainQueue.totalSlept(), 0.0);
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);

        testsupport::LogCapture log;
        QVERIFY(!AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()));
        fp->mainQueue.advance(1.0);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QVERIFY(log.contains(QStringLiteral(
            "❌ [AccessibilityHelper] No synthetic keys here, not pasting: no keys here")));
        // The rewrite the user asked to put in is theirs to paste.
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>("rewrite"));
        QCOMPARE(told, QStringList{"Nothing was replaced: Zenity does not take the rewrite over "
                                   "the accessibility bus, and this desktop lets Quorvel send "
                                   "no keys. The rewrite is on the clipboard, ready to paste."});
    }

    // A program the accessibility bus does not know still gets the paste.
    void programWithoutAccessibilityGetsThePaste()
    {
        fp->workspace.frontmost = app(QStringLiteral("Wish"));
        fp->accessibility.focusCode = ax::NotAccessible;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")));
        fp->mainQueue.advance(0.6);
        QCOMPARE(fp->keySynth.posted, QList<int>{keys::KeyV});
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);
    }

    // Whatever reaches a terminal goes to the program running in it, and Emacs's and gVim's
    // Ctrl+V is not paste: neither an accessible write nor a key. Replace says it did nothing,
    // and how to paste the rewrite it left on the clipboard.
    void neverWrittenTo_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("byProcess");
        QTest::addColumn<int>("focusCode");
        QTest::addColumn<ElementKind>("kind");
        QTest::addColumn<int>("writeCode");
        QTest::addColumn<QString>("failLine");
        QTest::addColumn<QString>("told");
        const QString terminal =
            QStringLiteral("❌ [AccessibilityHelper] Frontmost app is a terminal, not replacing");
        const QString ownKeys = QStringLiteral(
            "❌ [AccessibilityHelper] Frontmost app's Ctrl+V is not paste, not replacing");
        const QString inTermit =
            QStringLiteral("Nothing was replaced: Termit is a terminal, where text goes to the "
                           "program running in it. The rewrite is on the clipboard, ready to "
                           "paste.");
        const QString inEmacs = QStringLiteral(
            "Nothing was replaced: in Emacs, Ctrl+V is a command of its own, so Quorvel sent no "
            "keys. The rewrite is on the clipboard: paste it with C-y or Edit ▸ Paste.");
        QTest::newRow("terminal off the bus")
            << "Termit" << true << int(ax::NotAccessible) << ElementKind::Other << int(ax::Success)
            << terminal << inTermit;
        QTest::newRow("terminal screen on the bus refusing the write")
            << "Termit" << false << int(ax::Success) << ElementKind::Terminal
            << int(ax::Unsupported) << terminal << inTermit;
        QTest::newRow("terminal screen on the bus that would take the write")
            << "Termit" << false << int(ax::Success) << ElementKind::Terminal << int(ax::Success)
            << terminal << inTermit;
        QTest::newRow("terminal known by its process, on the bus")
            << "Termit" << true << int(ax::Success) << ElementKind::Other << int(ax::Success)
            << terminal << inTermit;
        QTest::newRow("editor's terminal pane, taking the write")
            << "Geany" << true << int(ax::Success) << ElementKind::Terminal << int(ax::Success)
            << terminal
            << "Nothing was replaced: Geany is a terminal, where text goes to the program "
               "running in it. The rewrite is on the clipboard, ready to paste.";
        QTest::newRow("Emacs buffer") << "Emacs" << false << int(ax::Success) << ElementKind::Other
                                      << int(ax::Success) << ownKeys << inEmacs;
        QTest::newRow("Emacs running a shell: how to paste there, not the terminal's line")
            << "Emacs" << true << int(ax::Success) << ElementKind::Other << int(ax::Success)
            << ownKeys << inEmacs;
        QTest::newRow("gVim, not answering the bus")
            << "Gvim" << false << int(ax::CannotComplete) << ElementKind::Other << int(ax::Success)
            << ownKeys
            << "Nothing was replaced: in gVim, Ctrl+V is a command of its own, so Quorvel sent "
               "no keys. The rewrite is on the clipboard: paste it with \"+p or Edit ▸ Paste.";
    }
    void neverWrittenTo()
    {
        QFETCH(QString, program);
        QFETCH(bool, byProcess);
        QFETCH(int, focusCode);
        QFETCH(ElementKind, kind);
        QFETCH(int, writeCode);
        QFETCH(QString, failLine);
        QFETCH(QString, told);
        testsupport::LogCapture log;
        fp->workspace.frontmost = app(program, byProcess);
        fp->accessibility.focusCode = focusCode;
        fp->accessibility.element->kind = kind;
        fp->accessibility.element->writeCode = writeCode;
        fp->pasteboard.contents = richClipboard();

        QVERIFY(!AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()));
        fp->mainQueue.advance(2.0);
        QVERIFY(fp->accessibility.element->attempts.isEmpty());
        QVERIFY(fp->keySynth.posted.isEmpty());
        QVERIFY(log.contains(failLine));
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>("rewrite"));
        QVERIFY(fp->pasteboard.transientTexts.isEmpty());
        QCOMPARE(this->told, QStringList{told});
    }

    // What an accessible write did, as read back: the paste road follows only when the new
    // text is certainly not there, and then once; never when it may be there or land late.
    void writeReadBack_data()
    {
        QTest::addColumn<int>("writeCode");
        QTest::addColumn<bool>("pastes");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("answered success, changed nothing")
            << int(ax::NotApplied) << true << "🔧 [AccessibilityHelper] Clipboard restored";
        QTest::newRow("selection deleted, text not inserted")
            << int(ax::PartlyApplied) << true << "🔧 [AccessibilityHelper] Clipboard restored";
        QTest::newRow("refused") << int(ax::Unsupported) << true
                                 << "🔧 [AccessibilityHelper] Clipboard restored";
        QTest::newRow("timed out, field not readable")
            << int(ax::Unconfirmed) << false
            << "❌ [AccessibilityHelper] AX replace not confirmed, not pasting";
        QTest::newRow("program not answering")
            << int(ax::CannotComplete) << false
            << "❌ [AccessibilityHelper] AX replace not confirmed, not pasting";
    }
    void writeReadBack()
    {
        QFETCH(int, writeCode);
        QFETCH(bool, pastes);
        QFETCH(QString, lastLine);
        testsupport::LogCapture log;
        fp->accessibility.element->writeCode = writeCode;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;

        QCOMPARE(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()),
                 pastes);
        fp->mainQueue.advance(2.0);
        QCOMPARE(fp->accessibility.element->attempts, QList<QString>{QStringLiteral("rewrite")});
        QCOMPARE(fp->keySynth.posted, pastes ? QList<int>{keys::KeyV} : QList<int>{});
        QVERIFY(log.contains(lastLine));
        if (pastes) {
            QCOMPARE(fp->pasteboard.contents.formats, original.formats);
            QCOMPARE(log.lines().last(), lastLine);
            QVERIFY(told.isEmpty());
        } else {
            // Perhaps in, perhaps not: the user looks, and has the rewrite at hand.
            QCOMPARE(fp->pasteboard.text(), std::optional<QString>("rewrite"));
            QCOMPARE(told, QStringList{"Zenity did not tell whether it took the rewrite: look "
                                       "there before you paste. The rewrite is on the clipboard "
                                       "as well."});
        }
    }

    // A clipboard that could not be saved whole is not written over for a paste.
    void pasteRoadNeedsTheWholeClipboardSaved()
    {
        testsupport::LogCapture log;
        fp->accessibility.element->writeCode = ax::Unsupported;
        fp->pasteboard.contents = richClipboard();
        fp->pasteboard.snapshotsIncomplete = 1;
        const qint64 before = fp->pasteboard.changeCount();
        QVERIFY(!AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()));
        fp->mainQueue.advance(2.0);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.changeCount(), before);
        QCOMPARE(fp->pasteboard.contents.formats, richClipboard().formats);
        QCOMPARE(log.lines().last(),
                 QStringLiteral(
                     "❌ [AccessibilityHelper] Clipboard could not be saved whole, not pasting"));
        // Not even the rewrite goes over what could not be saved: it stays in the popup.
        QCOMPARE(told, QStringList{"Nothing was replaced: the clipboard holds something Quorvel "
                                   "could not save, and pasting would lose it. Copy the rewrite "
                                   "from here."});
    }

    // Ctrl+V goes to whatever has the focus when it is sent: only to the window replaced in.
    void pasteWaitsForTheSameWindow_data()
    {
        QTest::addColumn<bool>("otherWindow");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("another window came to the front") << true << false;
        QTest::newRow("a terminal came to the front") << true << true;
        QTest::newRow("no window at the front") << false << false;
    }
    void pasteWaitsForTheSameWindow()
    {
        QFETCH(bool, otherWindow);
        QFETCH(bool, terminal);
        testsupport::LogCapture log;
        fp->accessibility.element->writeCode = ax::Unsupported;
        fp->pasteboard.contents = richClipboard();
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()));
        if (otherWindow) {
            auto other = app(QStringLiteral("Other"), terminal);
            other.windowId = 88;
            fp->workspace.frontmost = other;
        } else {
            fp->workspace.frontmost.reset();
        }
        fp->mainQueue.advance(2.0);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QVERIFY(log.contains(
            QStringLiteral("❌ [AccessibilityHelper] Frontmost app changed, ⌘V not sent")));
        // The paste that did not happen leaves the rewrite where the user can paste it.
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>("rewrite"));
        QCOMPARE(told, QStringList{"Nothing was replaced: the focus left Zenity before the "
                                   "paste. The rewrite is on the clipboard, ready to paste."});
    }

    // A paste the field did not take (a read-only view answers Ctrl+V with nothing): where the
    // text was read over the accessibility bus, it still holds what was selected. The rewrite
    // then stays on the clipboard, unless the user copied something since.
    void pasteTheFieldDidNotTake_data()
    {
        QTest::addColumn<QString>("field");       // what the field does with the paste
        QTest::addColumn<bool>("readOverTheBus"); // else the selection there before the paste
        QTest::addColumn<bool>("userCopied");
        QTest::addColumn<QString>("told"); // empty: the clipboard is restored
        const QString notTaken = QStringLiteral("Nothing was replaced: Zenity did not take the "
                                                "paste.");
        const QString onClipboard =
            notTaken + QStringLiteral(" The rewrite is on the clipboard, ready to paste.");
        QTest::newRow("taken") << "takes" << true << false << QString();
        QTest::newRow("not taken") << "ignores" << true << false << onClipboard;
        QTest::newRow("not taken, its text read through the copy road")
            << "ignores" << false << false << onClipboard;
        QTest::newRow("not taken, the user copied something since")
            << "ignores" << true << true << QString(notTaken + " Copy the rewrite from here.");
        // A field that cannot be read back is taken at its word, as before.
        QTest::newRow("unreadable after the paste") << "unreadable" << true << false << QString();
        QTest::newRow("changed otherwise") << "other" << true << false << QString();
    }
    void pasteTheFieldDidNotTake()
    {
        QFETCH(QString, field);
        QFETCH(bool, readOverTheBus);
        QFETCH(bool, userCopied);
        QFETCH(QString, told);
        auto& element = braveSelected();
        element.writeCode = ax::Unsupported;
        fp->keySynth.onPost = [&element, field](int key) {
            if (key != keys::KeyV)
                return;
            if (field == QLatin1String("takes"))
                element.replaceSelection(QStringLiteral("rewrite"));
            else if (field == QLatin1String("unreadable"))
                element.readCode = ax::CannotComplete;
            else if (field == QLatin1String("other"))
                element.text = QStringLiteral("hello world");
        };
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        if (readOverTheBus)
            QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("brave"));

        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()));
        fp->mainQueue.advance(0.3);
        QCOMPARE(fp->keySynth.posted, QList<int>{keys::KeyV});
        if (userCopied)
            fp->pasteboard.externalSet(textOnly(QStringLiteral("copied since")), elsewherePid);
        fp->mainQueue.advance(1.0);
        QCOMPARE(this->told, told.isEmpty() ? QStringList() : QStringList{told});
        if (told.isEmpty())
            QCOMPARE(fp->pasteboard.contents.formats, original.formats);
        else
            QCOMPARE(fp->pasteboard.text(),
                     std::optional<QString>(userCopied ? "copied since" : "rewrite"));
    }

    void pasteRoadKeepsANewerCopy()
    {
        fp->accessibility.element->writeCode = ax::Failure;
        fp->pasteboard.contents = richClipboard();
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")));
        fp->mainQueue.advance(0.3);
        fp->pasteboard.externalSet(textOnly(QStringLiteral("the user copied this")), elsewherePid);
        fp->mainQueue.advance(1.0);
        QCOMPARE(fp->pasteboard.text(),
                 std::optional<QString>(QStringLiteral("the user copied this")));
    }

    void pasteRoadRestoresAfterAManagerTookTheRewriteOver()
    {
        fp->accessibility.element->writeCode = ax::Failure;
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")));
        fp->pasteboard.externalSet(textOnly(QStringLiteral("rewrite")), managerPid);
        fp->mainQueue.advance(1.0);
        QCOMPARE(fp->pasteboard.contents.formats, original.formats);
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

    // The field lets go of the selection that was read while the popup has the focus (Qt
    // Quick on Wayland does): the replace selects it again first and checks that it holds the
    // text that was read. A single-line field that keeps no selection it is given gets its
    // whole line selected and pasted over, rewritten. Otherwise nothing is written.
    void replaceSelectsWhatWasReadAgain_data()
    {
        QTest::addColumn<bool>("accessibleWrite");
        QTest::addColumn<int>("caretAfterDrop"); // -1: the field keeps its selection
        QTest::addColumn<QString>("textMeanwhile");
        // What setSelection does: takes, ignored, refused; late: answers at once and shows it a
        // few polls later (Firefox); unanswered: shows it but never answers (GTK 4's text
        // view); hung: the program stops answering.
        QTest::addColumn<QString>("selecting");
        QTest::addColumn<QString>("keys");  // the chords sent, in order
        QTest::addColumn<QString>("after"); // empty: nothing written
        const QString original = QStringLiteral("hello brave world");
        const QString rewritten = QStringLiteral("hello rewrite world");
        QTest::newRow("selection kept, paste road") << false << -1 << original << "takes"
                                                    << "V" << rewritten;
        QTest::newRow("selection kept, accessible write") << true << -1 << original << "takes"
                                                          << "" << rewritten;
        QTest::newRow("caret left at the end, selected again, paste road")
            << false << 17 << original << "takes"
            << "V" << rewritten;
        QTest::newRow("caret left at the start, selected again, accessible write")
            << true << 0 << original << "takes"
            << "" << rewritten;
        QTest::newRow("selection shown late, selected again, paste road")
            << false << 17 << original << "late"
            << "V" << rewritten;
        QTest::newRow("selection call unanswered but shown, selected again, accessible write")
            << true << 0 << original << "unanswered"
            << "" << rewritten;
        QTest::newRow("text edited meanwhile: nothing written")
            << false << 3 << QStringLiteral("hello bravo world") << "takes"
            << ""
            << "";
        QTest::newRow("text shifted meanwhile: nothing written")
            << true << 0 << QStringLiteral("oh, hello brave world") << "takes"
            << ""
            << "";
        QTest::newRow("selection call changes nothing: whole line pasted over")
            << false << 17 << original << "ignored"
            << "AV" << rewritten;
        QTest::newRow("selection call refused: whole line pasted, no accessible write")
            << true << 17 << original << "refused"
            << "AV" << rewritten;
        QTest::newRow("selection call changes nothing, several lines: nothing written")
            << false << 17 << QStringLiteral("hello brave world\nagain") << "ignored"
            << ""
            << "";
        QTest::newRow("selection call changes nothing, text edited: nothing written")
            << false << 17 << QStringLiteral("hello bravo world") << "ignored"
            << ""
            << "";
        QTest::newRow("program stopped answering: no keys, nothing written")
            << false << 17 << original << "hung"
            << ""
            << "";
    }
    void replaceSelectsWhatWasReadAgain()
    {
        QFETCH(bool, accessibleWrite);
        QFETCH(int, caretAfterDrop);
        QFETCH(QString, textMeanwhile);
        QFETCH(QString, selecting);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        auto& field = braveSelected();
        field.writeCode = accessibleWrite ? ax::Success : ax::Unsupported;
        const bool late = selecting == QLatin1String("late");
        const bool unanswered = selecting == QLatin1String("unanswered");
        field.selectionIgnored = selecting == QLatin1String("ignored") || late || unanswered;
        field.selectCode = selecting == QLatin1String("refused") ? ax::Unsupported
                           : unanswered                          ? ax::CannotComplete
                                                                 : ax::Success;
        // The selection asked for shows after three polls.
        int polls = 0;
        fp->mainQueue.onSleep = [&](double) {
            if ((late || unanswered) && ++polls == 3 && !field.selects.isEmpty()) {
                field.range = field.selects.constLast();
                field.selection =
                    field.text.mid(field.range.start, field.range.end - field.range.start);
            }
        };
        fp->keySynth.onPost = [this](int key) {
            auto& field = *fp->accessibility.element;
            if (key == keys::KeyA)
                field.selectAll();
            if (key == keys::KeyV)
                field.replaceSelection(fp->pasteboard.text().value_or(""));
        };
        const PasteboardSnapshot original = richClipboard();
        fp->pasteboard.contents = original;
        QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("brave"));

        field.text = textMeanwhile;
        if (caretAfterDrop >= 0)
            field.dropSelection(caretAfterDrop);
        if (selecting == QLatin1String("hung"))
            field.readCode = ax::CannotComplete;
        testsupport::LogCapture log;
        const bool replaced = !after.isEmpty();
        QCOMPARE(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite"), listen()),
                 replaced);
        fp->mainQueue.advance(1.0);
        QCOMPARE(field.text, replaced ? after : textMeanwhile);
        const QList<platform::TextRange> reselected{{6, 11}};
        QCOMPARE(field.selects, caretAfterDrop >= 0 && selecting != QLatin1String("hung")
                                    ? reselected
                                    : QList<platform::TextRange>());
        QString sent;
        for (int key : std::as_const(fp->keySynth.posted))
            sent += key == keys::KeyA ? u'A' : key == keys::KeyV ? u'V' : u'?';
        QCOMPARE(sent, keys);
        // An accessible write needs the selection: not tried where it could not be set.
        QCOMPARE(!field.attempts.isEmpty(), replaced && !keys.contains(QLatin1Char('A')));
        if (replaced) {
            QCOMPARE(fp->pasteboard.contents.formats, original.formats);
            QCOMPARE(log.contains(QStringLiteral(
                         "🔧 [AccessibilityHelper] Selection set again where the text was read")),
                     caretAfterDrop >= 0 &&
                         (selecting == QLatin1String("takes") || late || unanswered));
        } else {
            // Nothing was sent to the field; the rewrite waits on the clipboard for the user.
            QCOMPARE(fp->pasteboard.text(), std::optional<QString>("rewrite"));
            QVERIFY(fp->pasteboard.transientTexts.isEmpty());
            QVERIFY(log.contains(
                QStringLiteral("❌ [AccessibilityHelper] Selection no longer holds the text that "
                               "was read, not replacing; the rewrite is on the clipboard")));
            QCOMPARE(told, QStringList{"Nothing was replaced: the selection in Zenity changed "
                                       "since it was read. The rewrite is on the clipboard, "
                                       "ready to paste."});
        }
        if (replaced)
            QVERIFY(told.isEmpty());
    }

    // Only the element the text was read from, in the same window, and only for the replace
    // that follows that read: elsewhere the replace goes where the focus is.
    void reselectionIsForTheElementThatWasRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another element focused") << "element";
        QTest::newRow("another window of the program") << "window";
        QTest::newRow("second replace after the read") << "again";
        QTest::newRow("read through the copy road since") << "copy";
    }
    void reselectionIsForTheElementThatWasRead()
    {
        QFETCH(QString, change);
        braveSelected();
        auto field = fp->accessibility.element;
        QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("brave"));
        field->dropSelection(17);
        if (change == QLatin1String("element")) {
            fp->accessibility.element = std::make_shared<platform::FakeElement>();
        } else if (change == QLatin1String("window")) {
            fp->workspace.frontmost->windowId = 78;
        } else if (change == QLatin1String("again")) {
            fp->accessibility.element->selectCode = ax::Unsupported;
            QVERIFY(!AccessibilityHelper::replaceSelectedText(QStringLiteral("first")));
            fp->accessibility.element->selectCode = ax::Success;
            field->selects.clear();
        } else {
            field->readCode = ax::NoValue;
            copiesAfter(2, QStringLiteral("world"));
            QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("world"));
            field->readCode = ax::Success;
        }
        QVERIFY(AccessibilityHelper::replaceSelectedText(QStringLiteral("rewrite")));
        QVERIFY(field->selects.isEmpty());
        QVERIFY(fp->accessibility.element->selects.isEmpty());
    }

    // The keys a test's field answers: Control+A selects all of it, Control+V pastes the
    // clipboard's text over its selection. Returned: the chords sent, "A" and "V", in order.
    void fieldTakesKeys()
    {
        fp->keySynth.onPost = [this](int key) {
            auto& field = *fp->accessibility.element;
            if (key == keys::KeyA)
                field.selectAll();
            if (key == keys::KeyV)
                field.replaceSelection(fp->pasteboard.text().value_or(""));
        };
    }
    // "brave" selected in "hello brave world", read over the accessibility bus, and replaced
    // by "bold" through an accessible write or a paste: where it went in.
    std::optional<AccessibilityHelper::Replacement> replacedBraveByBold(bool accessible)
    {
        auto& field = braveSelected();
        field.writeCode = accessible ? ax::Success : ax::Unsupported;
        fieldTakesKeys();
        std::optional<AccessibilityHelper::Replacement> replaced;
        if (AccessibilityHelper::selectedText() != QStringLiteral("brave") ||
            !AccessibilityHelper::replaceSelectedText(
                QStringLiteral("bold"), {},
                [&](const AccessibilityHelper::Replacement& r) { replaced = r; }))
            return std::nullopt;
        fp->mainQueue.advance(1.0);
        fp->keySynth.posted.clear();
        field.attempts.clear();
        return field.text == QLatin1String("hello bold world") ? replaced : std::nullopt;
    }
    QString chordsSent() const
    {
        QString sent;
        for (int key : std::as_const(fp->keySynth.posted))
            sent += key == keys::KeyA ? u'A' : key == keys::KeyV ? u'V' : u'?';
        return sent;
    }

    // A replace tells where its text went, once it is in, and only when it is known what it
    // took the place of: an undo puts that back, and must not put anything else there.
    void replaceTellsWhereItWent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("road"); // -1: nothing told
        QTest::addColumn<QString>("original");
        QTest::addColumn<bool>("hasElement");
        using Road = AccessibilityHelper::Replacement::Road;
        QTest::newRow("accessible write over the selection that was read")
            << "read, write" << int(Road::Accessible) << "brave" << true;
        QTest::newRow("accessible write over a selection not read (a text handed over)")
            << "write" << int(Road::Accessible) << "brave" << true;
        QTest::newRow("paste over the selection that was read")
            << "read, paste" << int(Road::Paste) << "brave" << true;
        QTest::newRow("paste over the whole line of a field that keeps no selection")
            << "read, drop, whole line" << int(Road::Paste) << "hello brave world" << true;
        QTest::newRow("paste into a program off the bus, its selection copied")
            << "off the bus, copied" << int(Road::Paste) << "brave" << false;
        QTest::newRow("paste into a program off the bus, a text handed over: not known")
            << "off the bus" << -1 << "" << false;
        QTest::newRow("paste the field did not take") << "read, paste, ignored" << -1 << "" << true;
        QTest::newRow("refused: nothing went in") << "read, terminal" << -1 << "" << true;
    }
    void replaceTellsWhereItWent()
    {
        QFETCH(QString, how);
        QFETCH(int, road);
        QFETCH(QString, original);
        QFETCH(bool, hasElement);
        auto& field = braveSelected();
        field.writeCode = how.contains(QLatin1String("write")) ? ax::Success : ax::Unsupported;
        if (how.contains(QLatin1String("terminal")))
            field.kind = ElementKind::Terminal;
        fieldTakesKeys();
        if (how.contains(QLatin1String("ignored")))
            fp->keySynth.onPost = {};
        if (how.contains(QLatin1String("off the bus"))) {
            fp->accessibility.focusCode = ax::NotAccessible;
            if (how.contains(QLatin1String("copied"))) {
                copiesAfter(1, QStringLiteral("brave"));
                QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("brave"));
            }
            fp->keySynth.onPost = {};
        } else if (how.contains(QLatin1String("read"))) {
            QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("brave"));
        }
        if (how.contains(QLatin1String("drop"))) {
            field.dropSelection(17);
            field.selectionIgnored = true;
        }
        QList<AccessibilityHelper::Replacement> told;
        AccessibilityHelper::replaceSelectedText(
            QStringLiteral("bold"), {},
            [&](const AccessibilityHelper::Replacement& r) { told.append(r); });
        // A paste is told once it is in, not before.
        QCOMPARE(told.size(),
                 road == int(AccessibilityHelper::Replacement::Road::Accessible) ? 1 : 0);
        fp->mainQueue.advance(1.0);
        QCOMPARE(told.size(), road < 0 ? 0 : 1);
        if (road < 0)
            return;
        const AccessibilityHelper::Replacement& r = told.first();
        QCOMPARE(int(r.road), road);
        QCOMPARE(r.original, original);
        QCOMPARE(r.app, *fp->workspace.frontmost);
        QCOMPARE(r.programName, QStringLiteral("Zenity"));
        QCOMPARE(bool(r.element), hasElement);
        if (!hasElement)
            return;
        QCOMPARE(field.text, QStringLiteral("hello bold world"));
        const bool wholeLine = how.contains(QLatin1String("whole line"));
        QCOMPARE(r.written,
                 wholeLine ? QStringLiteral("hello bold world") : QStringLiteral("bold"));
        QCOMPARE(r.start, wholeLine ? 0 : 6);
        QCOMPARE(r.before, wholeLine ? QString() : QStringLiteral(" "));
        QCOMPARE(r.after, wholeLine ? QString() : QStringLiteral(" "));
    }

    // An undo puts the original back by the road the replace took, only in the field that took
    // the rewrite and only while the rewrite is there as it went in. Otherwise nothing is
    // written, no key is sent, the original waits on the clipboard and the user is told why.
    void undoPutsTheOriginalBack_data()
    {
        QTest::addColumn<bool>("accessible"); // the replace's road: accessible write, or paste
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("after"); // empty: nothing written
        QTest::addColumn<QString>("chords");
        QTest::addColumn<QString>("told");
        const QString onClipboard =
            QStringLiteral(" The original is on the clipboard, ready to paste.");
        QTest::newRow("accessible write, undone by one") << true << ""
                                                         << "hello brave world"
                                                         << ""
                                                         << "";
        QTest::newRow("paste, undone by a paste") << false << ""
                                                  << "hello brave world"
                                                  << "V"
                                                  << "";
        QTest::newRow("text typed elsewhere since: undone") << true << "typed at the end"
                                                            << "hello brave world!"
                                                            << ""
                                                            << "";
        QTest::newRow("the rewrite also selected elsewhere: undone where it went in")
            << false << "second copy selected"
            << "hello brave bold"
            << "V"
            << "";
        QTest::newRow("a field that keeps no selection given: its whole line pasted back")
            << false << "selection ignored"
            << "hello brave world"
            << "AV"
            << "";
        QTest::newRow("text typed before the rewrite: nothing written")
            << true << "typed at the start"
            << ""
            << ""
            << "Nothing was undone: the text in Zenity changed since the rewrite went in." +
                   onClipboard;
        QTest::newRow("the rewrite grown into a longer word: nothing written")
            << false << "typed right after it"
            << ""
            << ""
            << "Nothing was undone: the text in Zenity changed since the rewrite went in." +
                   onClipboard;
        QTest::newRow("the rewrite deleted: nothing written")
            << true << "deleted"
            << ""
            << ""
            << "Nothing was undone: the text in Zenity changed since the rewrite went in." +
                   onClipboard;
        QTest::newRow("another field has the focus")
            << true << "other field"
            << ""
            << ""
            << "Nothing was undone: the field of Zenity that took the rewrite no longer has the "
               "focus." +
                   onClipboard;
        QTest::newRow("another window in front")
            << false << "other window"
            << ""
            << ""
            << "Nothing was undone: the window of Zenity that took the rewrite is closed or not "
               "in front." +
                   onClipboard;
        QTest::newRow("a terminal pane has the focus: no key")
            << false << "terminal"
            << ""
            << ""
            << "Nothing was undone: Zenity is a terminal, where text goes to the program running "
               "in it." +
                   onClipboard;
        QTest::newRow("accessible write refused now: no paste instead")
            << true << "write refused"
            << ""
            << ""
            << "Nothing was undone: Zenity did not take the original back over the accessibility "
               "bus." +
                   onClipboard;
        QTest::newRow("the rewrite cannot be selected, several lines: nothing written")
            << false << "selection ignored, two lines"
            << ""
            << ""
            << "Nothing was undone: Zenity would not let Quorvel select the rewrite again." +
                   onClipboard;
        QTest::newRow("no keys on this desktop")
            << false << "no keys"
            << ""
            << ""
            << "Nothing was undone: Zenity took the rewrite as a paste, and this desktop lets "
               "Quorvel send no keys." +
                   onClipboard;
        QTest::newRow("a paste the field did not take")
            << false << "paste ignored"
            << ""
            << "V"
            << "Nothing was undone: Zenity did not take the paste." + onClipboard;
    }
    void undoPutsTheOriginalBack()
    {
        QFETCH(bool, accessible);
        QFETCH(QString, meanwhile);
        QFETCH(QString, after);
        QFETCH(QString, chords);
        QFETCH(QString, told);
        const auto replaced = replacedBraveByBold(accessible);
        QVERIFY(replaced);
        auto& field = *fp->accessibility.element;

        // What the user or the desktop did since.
        const QString written = QStringLiteral("hello bold world");
        if (meanwhile == QLatin1String("typed at the end"))
            field.text = written + QStringLiteral("!");
        else if (meanwhile == QLatin1String("typed at the start"))
            field.text = QStringLiteral("oh ") + written;
        else if (meanwhile == QLatin1String("typed right after it"))
            field.text = QStringLiteral("hello boldly world");
        else if (meanwhile == QLatin1String("deleted"))
            field.text = QStringLiteral("hello  world");
        else if (meanwhile == QLatin1String("second copy selected"))
            field.text = QStringLiteral("hello bold bold");
        if (meanwhile == QLatin1String("second copy selected")) {
            field.range = {11, 15};
            field.selection = QStringLiteral("bold");
        }
        if (meanwhile.startsWith(QLatin1String("selection ignored")))
            field.selectionIgnored = true;
        if (meanwhile.endsWith(QLatin1String("two lines")))
            field.text = written + QStringLiteral("\nmore");
        if (meanwhile == QLatin1String("other field"))
            fp->accessibility.element = std::make_shared<platform::FakeElement>(field);
        if (meanwhile == QLatin1String("other window"))
            fp->workspace.frontmost->windowId = 78;
        if (meanwhile == QLatin1String("terminal"))
            field.kind = ElementKind::Terminal;
        if (meanwhile == QLatin1String("write refused"))
            field.writeCode = ax::Unsupported;
        if (meanwhile == QLatin1String("no keys"))
            fp->keySynth.unavailable = QStringLiteral("No keys here.");
        if (meanwhile == QLatin1String("paste ignored"))
            fp->keySynth.onPost = {};
        const QString before = field.text;
        const PasteboardSnapshot clipboard = richClipboard();
        fp->pasteboard.contents = clipboard;
        this->told.clear();

        using AccessibilityHelper::UndoResult;
        const UndoResult result = AccessibilityHelper::undoReplacement(*replaced, listen());
        fp->mainQueue.advance(1.0);
        QCOMPARE(chordsSent(), chords);
        if (after.isEmpty()) {
            QVERIFY(result != UndoResult::Written);
            QCOMPARE(field.text, before);
            QCOMPARE(this->told, QStringList{told});
            QCOMPARE(fp->pasteboard.text(), std::optional<QString>("brave"));
            QVERIFY(!fp->pasteboard.transientTexts.endsWith(QStringLiteral("brave")) ||
                    chords == QLatin1String("V"));
            return;
        }
        QCOMPARE(result, accessible ? UndoResult::Written : UndoResult::Pasting);
        QCOMPARE(field.text, after);
        QVERIFY(this->told.isEmpty());
        QCOMPARE(fp->pasteboard.contents.formats, clipboard.formats);
        // An accessible write was undone by one alone; a paste by a paste alone.
        QCOMPARE(field.attempts.isEmpty(), !accessible);
    }

    // The clipboard holds what cannot be saved whole: a paste back would lose it, and the
    // original cannot wait there either. Nothing is touched; the undo can be tried again.
    void undoByPasteLeavesAClipboardItCannotSave()
    {
        const auto replaced = replacedBraveByBold(/*accessible=*/false);
        QVERIFY(replaced);
        auto& field = *fp->accessibility.element;
        const PasteboardSnapshot clipboard = richClipboard();
        fp->pasteboard.contents = clipboard;
        fp->pasteboard.snapshotsIncomplete = 1;
        QCOMPARE(AccessibilityHelper::undoReplacement(*replaced, listen()),
                 AccessibilityHelper::UndoResult::ClipboardInUse);
        fp->mainQueue.advance(1.0);
        QCOMPARE(field.text, QStringLiteral("hello bold world"));
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.contents.formats, clipboard.formats);
        QCOMPARE(told, QStringList{"Nothing was undone: the clipboard holds something Quorvel "
                                   "could not save, and pasting would lose it. Copy something "
                                   "else, then undo again."});
    }

    // A program off the accessibility bus cannot be read back: its undo writes nothing, and
    // leaves the original to paste.
    void undoInAProgramOffTheBusOnlyLeavesTheOriginal()
    {
        fp->accessibility.focusCode = ax::NotAccessible;
        copiesAfter(1, QStringLiteral("brave"));
        QCOMPARE(AccessibilityHelper::selectedText(), std::optional<QString>("brave"));
        std::optional<AccessibilityHelper::Replacement> replaced;
        QVERIFY(AccessibilityHelper::replaceSelectedText(
            QStringLiteral("bold"), {},
            [&](const AccessibilityHelper::Replacement& r) { replaced = r; }));
        fp->mainQueue.advance(1.0);
        QVERIFY(replaced);
        fp->keySynth.posted.clear();
        QCOMPARE(AccessibilityHelper::undoReplacement(*replaced, listen()),
                 AccessibilityHelper::UndoResult::Refused);
        fp->mainQueue.advance(1.0);
        QVERIFY(fp->keySynth.posted.isEmpty());
        QCOMPARE(fp->pasteboard.text(), std::optional<QString>("brave"));
        QCOMPARE(told, QStringList{"Nothing was undone: Quorvel cannot read the text of Zenity to "
                                   "check that the rewrite is still there. The original is on "
                                   "the clipboard, ready to paste."});
    }
};

QTEST_GUILESS_MAIN(TestAccessibilityHelper)
#include "tst_accessibilityhelper.moc"
