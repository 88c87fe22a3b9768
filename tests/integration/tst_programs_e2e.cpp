// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program with programs that are not what they seem: Emacs, whose Ctrl+C is not
// copy; Geany and Kate, which hold a terminal for a pane of theirs; a view that takes no
// paste. Every Replace that cannot write leaves the rewrite on the clipboard and brings the
// popup back with a line saying why. One Quorvel for the whole file, and each editor started
// once for all the rows that use it.

#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631; // the test build's API base
const QString prompt = QStringLiteral("Rewrite this in my voice:\n\n");
const QByteArray rewrite("courageous");

} // namespace

class TestProgramsEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    QTemporaryDir config;
    QString token;
    InstalledQuorvel quorvel;
    std::map<TargetKind, std::unique_ptr<Target>> editors; // started once, for every row

    // The editor of this kind, started on first use. Kate's terminal panel is opened and
    // hidden again first: from then on the process holds a terminal.
    Target* editor(TargetKind kind)
    {
        auto& slot = editors[kind];
        if (!slot) {
            slot = startTarget(kind, QStringLiteral("hello brave world"));
            if (slot && kind == TargetKind::Kate &&
                !(slot->focusTerminalPane() && slot->focusDocument()))
                slot.reset();
        }
        return slot.get();
    }

    // An image and a text on the clipboard, to be found there afterwards.
    const QByteArray png = pngBytes(24, false);
    bool fillClipboard()
    {
        return setClipboard(
            {{QStringLiteral("image/png"), png}, {QStringLiteral("text/plain"), "kept text"}});
    }
    void expectClipboardKept()
    {
        QCOMPARE(clipboardBytes(QStringLiteral("image/png")), std::optional<QByteArray>(png));
        QCOMPARE(clipboardBytes(QStringLiteral("text/plain")),
                 std::optional<QByteArray>("kept text"));
    }

    std::optional<QRect> popupWhere; // where the last popup opened

    // The shortcut, and the popup streaming the rewrite of `expected`.
    std::optional<quint64> rewriteBy(const QString& expected)
    {
        const int before = server.requestCount();
        quorvel.markLog();
        if (!key(QStringLiteral("ctrl+alt+h")))
            return std::nullopt;
        const auto popup = quorvel.popupWindow();
        if (!popup || !waitUntil([&] { return server.requestCount() > before; }, 10000))
            return std::nullopt;
        const QString content = contentOf(server.requests().at(before)).mid(prompt.size());
        if (content.trimmed() != expected) {
            qWarning().noquote() << "the rewrite was asked for:" << content;
            return std::nullopt;
        }
        if (!quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")))
            return std::nullopt;
        popupWhere = windowGeometry(*popup);
        return popup;
    }

    // A text handed to Quorvel through its D-Bus entry, as another program does.
    static bool rewriteHandedOver(const QString& text)
    {
        return run(QStringLiteral("gdbus"), {"call", "--session", "--dest", "app.quorvel.Quorvel",
                                             "--object-path", "/app/quorvel/Quorvel", "--method",
                                             "app.quorvel.Quorvel.humanizeSelectedText", text, ""})
            .ok();
    }

    // Replace wrote nothing: the popup comes back saying why, with the rewrite on the clipboard.
    // A paste the program did not take is found out after Replace answered.
    void expectRefusal(const QString& why, bool answered = false, const QString& shot = {})
    {
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace result: ") +
                                   (answered ? QStringLiteral("true") : QStringLiteral("false"))));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace wrote nothing: ") + why));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"), why));
        // The popup back where it was (in a window of its own again).
        const auto back = quorvel.popupWindow();
        QVERIFY(back);
        QCOMPARE(windowGeometry(*back), popupWhere);
        QVERIFY(waitForActiveWindow(*back));
        if (!shot.isEmpty())
            screenshot(shot, *back);
        QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>(rewrite));
        // No new rewrite came with it.
        QCOMPARE(quorvel.logSinceMark().count("🚀 [HumanizeService] Starting humanize request..."),
                 1);
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*back), 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        // On before Quorvel starts, as for a screen reader: Qt 6.4 reads the switch once, and
        // the popup's line is read over the accessibility bus.
        QVERIFY(setAccessibilityEnabled(true));
        QVERIFY(quorvel.start(config.path(), token));
    }

    void cleanup()
    {
        quorvel.keepWhatFailed();
        // A popup a failed row left open would keep the next shortcut to itself.
        if (const auto popup = quorvel.popupWindow(0)) {
            requestClose(*popup);
            QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*popup), 5000);
        }
    }

    void cleanupTestCase()
    {
        editors.clear();
        bool leaked = false;
        const QByteArray out = quorvel.stop(&leaked);
        if (QTest::currentTestFailed())
            qWarning().noquote() << "program output (last 4000 bytes):\n" << out.right(4000);
        QVERIFY2(!leaked, "the program's output carries the token");
    }

    // Emacs gets no key at all: its region is read from its PRIMARY, and Replace leaves the
    // rewrite on the clipboard and says how to paste it there. Emacs is left as it was: the
    // next key the user types does what it always does.
    void emacsIsSentNoKey()
    {
        auto emacs = startEmacs(QStringLiteral("hello brave world"));
        QVERIFY(emacs);
        QVERIFY(emacs->selectLastWord());
        QTRY_COMPARE_WITH_TIMEOUT(primaryBytes(), std::optional<QByteArray>("world"), 10000);
        QVERIFY(fillClipboard());

        const auto popup = rewriteBy(QStringLiteral("world"));
        QVERIFY(popup);
        QVERIFY(quorvel.logSinceMark().contains(
            "🔧 [AccessibilityHelper] Emacs: Ctrl+C is not copy there, reading its PRIMARY "
            "selection"));
        expectClipboardKept(); // read without the clipboard

        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Replace));
        QVERIFY(quorvel.waitForLog(QStringLiteral(
            "❌ [AccessibilityHelper] Frontmost app's Ctrl+V is not paste, not replacing")));
        expectRefusal(QStringLiteral("Nothing was replaced: in Emacs, Ctrl+V is a command of its "
                                     "own, so Quorvel sent no keys. The rewrite is on the "
                                     "clipboard: paste it with C-y or Edit ▸ Paste."),
                      false, QStringLiteral("e2e-popup-replace-refused.png"));

        QVERIFY(emacs->activate());
        QCOMPARE(emacs->emacsBuffer(), std::optional<QString>("hello brave world"));
        // A C-c left pending would take this key as the end of a command.
        QVERIFY(key(QStringLiteral("a")));
        const std::optional<QString> typed("hello brave aworld");
        QCOMPARE(readUntil([&] { return emacs->emacsBuffer(); }, typed, 5000), typed);
        // And the user pastes the rewrite as the line says.
        QVERIFY(key(QStringLiteral("ctrl+y")));
        const std::optional<QString> pasted("hello brave acourageousworld");
        QCOMPARE(readUntil([&] { return emacs->emacsBuffer(); }, pasted, 5000), pasted);
    }

    // An editor that holds a terminal for a pane of its own: its document takes the rewrite as
    // any editor does, and the pane, a terminal, is sent no byte.
    void editorsWithATerminalInside_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("terminalPane");
        QTest::addColumn<QString>("roadLine"); // document: how the rewrite went in
        QTest::newRow("Geany, its document")
            << int(TargetKind::Geany) << false << "✅ [AccessibilityHelper] AX replace successful";
        QTest::newRow("Geany, its terminal pane") << int(TargetKind::Geany) << true << QString();
        QTest::newRow("Kate, its document, the terminal panel opened and hidden")
            << int(TargetKind::Kate) << false << "🔧 [AccessibilityHelper] ⌘V sent";
        QTest::newRow("Kate, its terminal panel") << int(TargetKind::Kate) << true << QString();
    }
    void editorsWithATerminalInside()
    {
        QFETCH(int, kind);
        QFETCH(bool, terminalPane);
        QFETCH(QString, roadLine);
        Target* target = editor(TargetKind(kind));
        QVERIFY(target);
        QVERIFY(target->activate());
        QVERIFY(terminalPane ? target->focusTerminalPane() : target->focusDocument());
        const QString selected =
            terminalPane ? QStringLiteral("quorvel terminal pane") : QStringLiteral("world");
        if (terminalPane) {
            QVERIFY(target->selectAll());
            QTRY_COMPARE_WITH_TIMEOUT(
                QString::fromUtf8(primaryBytes().value_or(QByteArray())).trimmed(), selected,
                10000);
        } else {
            QVERIFY(target->selectLastWord());
            QTRY_COMPARE_WITH_TIMEOUT(
                focusedAccessibleText(target->pid()).value_or(AccessibleText()).selectedText(),
                selected, 5000);
        }
        QVERIFY(fillClipboard());
        const QByteArray received = target->received();

        const auto popup = rewriteBy(selected);
        QVERIFY(popup);
        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Replace));
        if (terminalPane) {
            QVERIFY(quorvel.waitForLog(QStringLiteral(
                "❌ [AccessibilityHelper] Frontmost app is a terminal, not replacing")));
            const QString name = kind == int(TargetKind::Geany) ? "Geany" : "kate";
            expectRefusal(QStringLiteral("Nothing was replaced: %1 is a terminal, where "
                                         "text goes to the program running in it. The "
                                         "rewrite is on the clipboard, ready to paste.")
                              .arg(name));
            QVERIFY(target->activate());
            // What the shell got is exactly what is typed now: anything Quorvel had sent would
            // have come first.
            QVERIFY(key(QStringLiteral("z")));
            QTRY_COMPARE_WITH_TIMEOUT(target->received(), received + "z", 10000);
            QVERIFY(key(QStringLiteral("ctrl+c")));
            QTRY_COMPARE_WITH_TIMEOUT(target->received(), received + "z<SIGINT>", 10000);
            return;
        }
        QVERIFY(quorvel.waitForLog(roadLine));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace result: true")));
        if (roadLine.contains(QStringLiteral("⌘V")))
            QVERIFY(
                quorvel.waitForLog(QStringLiteral("🔧 [AccessibilityHelper] Clipboard restored")));
        QVERIFY(waitForActiveWindow(target->window()));
        const std::optional<QString> after("hello brave courageous");
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, after, 5000), after);
        expectClipboardKept();
        QVERIFY(!quorvel.logSinceMark().contains("Replace wrote nothing"));
        QCOMPARE(target->received(), received);
    }

    // A view that takes no paste (read-only, on the accessibility bus): it still holds what
    // was selected after the paste, so the rewrite stays on the clipboard and the user is told.
    void viewThatTakesNoPaste()
    {
        auto view = startReadOnlyA11yEntry(QStringLiteral("hello brave world"));
        QVERIFY(view);
        QVERIFY(view->selectAll());
        QTRY_COMPARE_WITH_TIMEOUT(
            focusedAccessibleText(view->pid()).value_or(AccessibleText()).selectedText(),
            QStringLiteral("hello brave world"), 5000);
        QVERIFY(fillClipboard());
        const auto popup = rewriteBy(QStringLiteral("hello brave world"));
        QVERIFY(popup);
        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Replace));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔧 [AccessibilityHelper] ⌘V sent")));
        expectRefusal(QStringLiteral("Nothing was replaced: Zenity did not take the paste. The "
                                     "rewrite is on the clipboard, ready to paste."),
                      true);
        QCOMPARE(view->readFieldText(), std::optional<QString>("hello brave world"));
    }

    // A press on a disabled button of the popup is taken by the button: the window stays
    // where it is, and the keys that follow reach the popup (a window manager left in a
    // move would swallow them). A press on the background does move it.
    void disabledButtonsTakeThePress()
    {
        // All three stay disabled while the rewrite has not begun to arrive.
        server.enqueueScript(RewriteServer::stallAfter({}, 20000));
        quorvel.markLog();
        QVERIFY(rewriteHandedOver(QStringLiteral("a text still being rewritten")));
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        QVERIFY(waitForActiveWindow(*popup));
        QVERIFY(quorvel.waitForLog(QStringLiteral("📡 [StreamDelegate] HTTP Status Code: 200")));
        const auto where = windowGeometry(*popup);
        QVERIFY(where);
        QVERIFY(setClipboardText(QStringLiteral("kept text")));
        const int requests = server.requestCount();
        // A press, a drag of 60 × 36 pixels in small steps, the release, and one more move: a
        // window manager left in a move by a quick press follows that one too.
        auto dragFrom = [](const QPoint& at) {
            auto moveTo = [](const QPoint& p) {
                return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}).ok();
            };
            bool ok = moveTo(at) && xdotool({"mousedown", "1"}).ok();
            for (int step = 1; ok && step <= 12; ++step)
                ok = moveTo(at + QPoint(5, 3) * step);
            return ok && xdotool({"mouseup", "1"}).ok() && moveTo(at + QPoint(80, 50));
        };
        // Found by name, and pressed where they are on screen.
        for (const PopupButton which :
             {PopupButton::Retry, PopupButton::Copy, PopupButton::Replace}) {
            const QString name = popupButtonName(which);
            const auto button =
                waitForAccessible(quorvel.pid(), QStringLiteral("push button"), name);
            QVERIFY2(button && !button->extents.isEmpty(), qPrintable(name));
            QVERIFY(dragFrom(button->extents.center()));
            QCOMPARE(windowGeometry(*popup), where);
        }
        // ... and nothing came of the presses: no new rewrite, copy or replace.
        QCOMPARE(server.requestCount(), requests);
        QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")),
                 std::optional<QByteArray>("kept text"));
        QVERIFY(!quorvel.logSinceMark().contains("Replace called"));
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*popup), 5000);

        // The same drag from the header moves the window: the presses above were measured.
        QVERIFY(rewriteHandedOver(QStringLiteral("another text")));
        const auto second = quorvel.popupWindow();
        QVERIFY(second);
        QVERIFY(waitForActiveWindow(*second));
        const auto before = windowGeometry(*second);
        QVERIFY(before);
        // The header's background: across the window from its close button, halfway.
        const auto window =
            waitForAccessible(quorvel.pid(), QStringLiteral("frame"), QStringLiteral("Quorvel"));
        const auto close = waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                             popupButtonName(PopupButton::Close));
        QVERIFY(window && close);
        QVERIFY(dragFrom(QPoint(window->extents.center().x(), close->extents.center().y())));
        QTRY_VERIFY_WITH_TIMEOUT(windowGeometry(*second) != before, 5000);
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*second), 5000);
    }
};

QTEST_MAIN(TestProgramsEndToEnd)
#include "tst_programs_e2e.moc"
