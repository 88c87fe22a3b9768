// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Undo of a Replace, with the installed program, a real tray (trayer) and real editors in the
// private desktop session: mousepad, Geany and GNOME Text Editor take the rewrite over the
// accessibility bus, Kate as a paste. Undone from the tray menu and with `quorvel --undo`; a field
// the user changed since is left alone; a terminal is offered no undo; without a tray, the
// notification's Undo. One Quorvel and one of each editor for the whole file.

#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/NotificationServer.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"
#include "support/TrayHost.h"
#include "support/TrayMenu.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631; // the test build's API base
const QString prompt = QStringLiteral("Rewrite this in my voice:\n\n");
const QString text = QStringLiteral("hello brave world");
const QString rewritten = QStringLiteral("hello brave courageous");
const QStringList menuWithoutUndo{QStringLiteral("Rewrite as me  Ctrl+Alt+H"),
                                  QStringLiteral("Check for Updates…"), QStringLiteral("Settings…"),
                                  QStringLiteral("Quit Quorvel")};

// `quorvel --undo`, as a key the user bound to it runs it.
RunResult undoCommand()
{
    return run(QStringLiteral(QUORVEL_INSTALLED_BIN), {QStringLiteral("--undo")}, 20000);
}

// A dunst configuration in the colours of a light or a dark desktop, its notifications kept on
// screen until they are read.
QString dunstConfig(const QTemporaryDir& dir, bool dark)
{
    const QString path =
        dir.filePath(dark ? QStringLiteral("dunstrc-dark") : QStringLiteral("dunstrc-light"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("[global]\n"
                              "    font = Sans 10\n"
                              "    width = 380\n"
                              "    offset = 16x40\n"
                              "    frame_width = 1\n"
                              "    frame_color = \"%1\"\n"
                              "    padding = 10\n"
                              "    horizontal_padding = 12\n"
                              "[urgency_normal]\n"
                              "    background = \"%2\"\n"
                              "    foreground = \"%3\"\n"
                              "    timeout = 0\n")
                   .arg(dark ? "#555753" : "#c0bfbc", dark ? "#303030" : "#f6f5f4",
                        dark ? "#eeeeec" : "#2e3436")
                   .toUtf8());
    return path;
}

// A dark desktop's palette as KDE writes it, which Qt's own KDE theme reads.
bool writeDarkKdeGlobals(const QString& configDir)
{
    QFile file(configDir + QStringLiteral("/kdeglobals"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray colours = "BackgroundNormal=35,38,41\n"
                               "BackgroundAlternate=49,54,59\n"
                               "ForegroundNormal=239,240,241\n"
                               "ForegroundInactive=161,169,177\n"
                               "DecorationFocus=61,174,233\n";
    for (const char* group : {"Window", "View", "Button", "Selection", "Tooltip"}) {
        file.write("[Colors:" + QByteArray(group) + "]\n" + colours);
        if (QByteArray(group) == "Selection")
            file.write("BackgroundNormal=61,174,233\nForegroundNormal=252,252,252\n");
        file.write("\n");
    }
    return true;
}

} // namespace

class TestUndoEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    TrayHost tray;
    QTemporaryDir config;
    QTemporaryDir scratch;
    QString token;
    InstalledQuorvel quorvel;
    std::map<TargetKind, std::unique_ptr<Target>> editors; // started once, for every row

    Target* editor(TargetKind kind)
    {
        auto& slot = editors[kind];
        if (!slot)
            slot = startTarget(kind, text);
        return slot.get();
    }
    // The program's name as its desktop entry gives it, which is how Quorvel names it.
    static QString nameOf(const Target& target)
    {
        switch (target.kind()) {
        case TargetKind::Editor:
            return QStringLiteral("Mousepad");
        case TargetKind::Geany:
            return QStringLiteral("Geany");
        case TargetKind::TextEditor:
            return QStringLiteral("Text Editor"); // its window class: gnome-text-editor
        default: // Kate marks its window with no entry's name: its class, "kate"
            return windowClass(target.window()).value(1);
        }
    }

    // The last word of the editor's document selected, the shortcut pressed, and the rewrite
    // streamed into the popup.
    std::optional<quint64> rewriteLastWord(Target& target)
    {
        if (!target.activate() || (target.kind() == TargetKind::Kate && !target.focusDocument()) ||
            !target.selectLastWord() || !target.selectionReads(QStringLiteral("world")))
            return std::nullopt;
        const int before = server.requestCount();
        quorvel.markLog();
        if (!key(QStringLiteral("ctrl+alt+h")))
            return std::nullopt;
        const auto popup = quorvel.popupWindow();
        if (!popup || !waitUntil([&] { return server.requestCount() > before; }, 10000) ||
            contentOf(server.requests().at(before)).mid(prompt.size()) != QLatin1String("world") ||
            !quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")))
            return std::nullopt;
        return popup;
    }
    // A rewrite of the last word put in place by the popup's Replace.
    void replaceLastWord(Target& target)
    {
        const auto popup = rewriteLastWord(target);
        QVERIFY(popup);
        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Replace));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace result: true")));
        QVERIFY(quorvel.waitForLog(QStringLiteral("↩️ [Undo] The replace in ") +
                                   nameOf(target) + QStringLiteral(" can be undone for a minute")));
        const std::optional<QString> replaced(rewritten);
        QCOMPARE(readUntil([&] { return target.readFieldText(); }, replaced, 5000), replaced);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(NotificationServer::isInstalled(), "dunst is missing (scripts/deps.sh test)");
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        // On before Quorvel starts (Qt 6.4 reads the switch once): its tray menu is found and
        // chosen from over the accessibility bus.
        QVERIFY(setAccessibilityEnabled(true));
        QVERIFY(tray.start());
        QVERIFY(quorvel.start(config.path(), token));
        QVERIFY2(tray.waitForIcon(quorvel.pid()), "no icon of Quorvel's in the tray");
    }

    void cleanup()
    {
        quorvel.keepWhatFailed();
        if (const auto popup = quorvel.popupWindow(0)) {
            requestClose(*popup);
            QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*popup), 5000);
        }
    }

    void cleanupTestCase()
    {
        // Saved, as a user leaves it: mousepad restores a document it was stopped with unsaved
        // in the next one it starts, which the tests after this one would find instead.
        if (Target* mousepad = editors[TargetKind::Editor].get()) {
            QVERIFY(mousepad->activate());
            QVERIFY(key(QStringLiteral("ctrl+s")));
            QTRY_VERIFY_WITH_TIMEOUT(!windowName(mousepad->window()).startsWith(QLatin1Char('*')),
                                     5000);
        }
        editors.clear();
        QVERIFY2(quorvel.stopWithoutLeaking(4000), "the program's output carries the token");
        tray.stop();
    }

    // A replace over each road, undone from the tray menu and with the command: the document
    // exactly as before, the clipboard as it was, and the undo gone once used.
    void undoPutsTheOriginalBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fromTheMenu");
        QTest::addColumn<QString>("roadLine");
        QTest::newRow("mousepad, an accessible write, from the tray menu")
            << int(TargetKind::Editor) << true << "✅ [AccessibilityHelper] AX undo successful";
        QTest::newRow("mousepad, an accessible write, with quorvel --undo")
            << int(TargetKind::Editor) << false << "✅ [AccessibilityHelper] AX undo successful";
        QTest::newRow("Geany (Scintilla), an accessible write, with quorvel --undo")
            << int(TargetKind::Geany) << false << "✅ [AccessibilityHelper] AX undo successful";
        QTest::newRow("GNOME Text Editor (GTK 4), an accessible write, with quorvel --undo")
            << int(TargetKind::TextEditor) << false << "✅ [AccessibilityHelper] AX undo successful";
        QTest::newRow("Kate, a paste, from the tray menu")
            << int(TargetKind::Kate) << true
            << "🔧 [AccessibilityHelper] Pasting back, as the replace went in...";
        QTest::newRow("Kate, a paste, with quorvel --undo")
            << int(TargetKind::Kate) << false
            << "🔧 [AccessibilityHelper] Pasting back, as the replace went in...";
    }
    void undoPutsTheOriginalBack()
    {
        QFETCH(int, kind);
        QFETCH(bool, fromTheMenu);
        QFETCH(QString, roadLine);
        Target* target = editor(TargetKind(kind));
        QVERIFY(target);
        QVERIFY(fillClipboardToKeep());
        replaceLastWord(*target);
        if (QTest::currentTestFailed())
            return;
        expectClipboardKept();
        const QString entry = QStringLiteral("Undo Replace in ") + nameOf(*target);

        quorvel.markLog();
        if (fromTheMenu) {
            const atspi::Element menu = openTrayMenu(tray, quorvel.pid());
            QVERIFY2(menu, "the tray menu did not open");
            QStringList offered = menuWithoutUndo;
            offered.insert(1, entry);
            QCOMPARE(trayMenuEntries(menu), offered);
            QVERIFY(key(QStringLiteral("Escape")));
            QTRY_VERIFY_WITH_TIMEOUT(!menu.isShowing(), 5000);
            QVERIFY(chooseFromTrayMenu(tray, quorvel.pid(), entry,
                                       kind == int(TargetKind::Editor)
                                           ? QStringLiteral("tray-menu-undo.png")
                                           : QString()));
        } else {
            const RunResult undo = undoCommand();
            QVERIFY2(undo.ok(), undo.standardError.constData());
        }
        QVERIFY(quorvel.waitForLog(roadLine));
        QVERIFY(quorvel.waitForLog(QStringLiteral("↩️ [Undo] Undo result: ")));
        const std::optional<QString> original(text);
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, original, 5000), original);
        if (kind == int(TargetKind::Kate))
            QVERIFY(
                quorvel.waitForLog(QStringLiteral("🔧 [AccessibilityHelper] Clipboard restored")));
        expectClipboardKept();
        QVERIFY(!quorvel.logSinceMark().contains("Undo wrote nothing"));

        // Once: the menu no longer offers it, and the command says there is nothing to undo.
        QCOMPARE(trayMenuEntries(openTrayMenu(tray, quorvel.pid())), menuWithoutUndo);
        QVERIFY(key(QStringLiteral("Escape")));
        const RunResult again = undoCommand();
        QVERIFY(again.finished);
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.standardError.trimmed(),
                 QByteArray("quorvel: Nothing was undone: a Replace can be undone for a minute, "
                            "and only the last one."));
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, original, 5000), original);
    }

    // The user typed in the field after the replace: the undo writes nothing, a notification
    // says why, and the original waits on the clipboard.
    void fieldChangedSinceIsLeftAlone()
    {
        NotificationServer notifications;
        QVERIFY(notifications.start(10000, dunstConfig(scratch, false)));
        Target* target = editor(TargetKind::Editor);
        QVERIFY(target);
        replaceLastWord(*target);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(target->activate());
        QVERIFY(key(QStringLiteral("ctrl+Home")));
        QVERIFY(typeText(QStringLiteral("oh ")));
        const std::optional<QString> edited(QStringLiteral("oh ") + rewritten);
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, edited, 5000), edited);
        QVERIFY(fillClipboardToKeep());

        quorvel.markLog();
        const RunResult undo = undoCommand();
        QVERIFY2(undo.ok(), undo.standardError.constData());
        const QString why = QStringLiteral("Nothing was undone: the text in %1 changed since the "
                                           "rewrite went in. The original is on the clipboard, "
                                           "ready to paste.")
                                .arg(nameOf(*target));
        QVERIFY(quorvel.waitForLog(QStringLiteral("↩️ [Undo] Undo wrote nothing: ") + why));
        QVERIFY2(notifications.waitForDisplayed(1), "no notification says why");
        screenshot(QStringLiteral("undo-refused-notification.png"));
        QCOMPARE(target->readFieldText(), edited);
        QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")), std::optional<QByteArray>("world"));
        QVERIFY2(!quorvel.logSinceMark().contains("⌘V"), "a key was sent");
        QVERIFY(notifications.closeAll());
        const auto shown = notifications.history();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().summary, QStringLiteral("Undo Replace in ") + nameOf(*target));
        QCOMPARE(shown.first().body, why);

        // Back as it was, for the rows after this one.
        QVERIFY(target->activate());
        QVERIFY(key(QStringLiteral("ctrl+a")));
        QVERIFY(typeText(text));
        const std::optional<QString> back(text);
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, back, 5000), back);
    }

    // A terminal never takes a Replace, so nothing of it can be undone: the menu offers no
    // undo, the command has nothing to undo, and the program in it is sent nothing.
    void terminalIsOfferedNoUndo()
    {
        auto terminal = startTarget(TargetKind::VteTerminal, QStringLiteral("quorvel terminal"));
        QVERIFY(terminal);
        QVERIFY(terminal->selectAll());
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromUtf8(primaryBytes().value_or(QByteArray())).trimmed(),
            QStringLiteral("quorvel terminal"), 10000);
        quorvel.markLog();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        QVERIFY(
            quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Replace));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace result: false")));
        const auto back = quorvel.popupWindow();
        QVERIFY(back);
        QVERIFY(waitForActiveWindow(*back));
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*back), 5000);

        QCOMPARE(trayMenuEntries(openTrayMenu(tray, quorvel.pid())), menuWithoutUndo);
        QVERIFY(key(QStringLiteral("Escape")));
        QVERIFY(terminal->activate());
        const QByteArray received = terminal->received();
        const RunResult undo = undoCommand();
        QCOMPARE(undo.exitCode, 1);
        QVERIFY(!quorvel.logSinceMark().contains("Undoing the replace"));
        // What the program got is exactly what is typed now: anything Quorvel had sent would
        // have come first.
        QVERIFY(key(QStringLiteral("z")));
        QTRY_COMPARE_WITH_TIMEOUT(terminal->received(), received + "z", 10000);
    }

    // Without a tray the replace's notification offers the undo, in light and dark colours.
    void notificationOffersTheUndoWithoutATray_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void notificationOffersTheUndoWithoutATray()
    {
        QFETCH(bool, dark);
        NotificationServer notifications;
        QVERIFY(notifications.start(10000, dunstConfig(scratch, dark)));
        tray.stop();
        QVERIFY(quorvel.waitForLog(QStringLiteral("⚠️ [Tray] No tray host is running")));
        Target* target = editor(TargetKind::Editor);
        QVERIFY(target);
        replaceLastWord(*target);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(notifications.waitForDisplayed(1), "no notification offers the undo");
        screenshot(dark ? QStringLiteral("undo-notification-dark.png")
                        : QStringLiteral("undo-notification.png"));
        // Its one action, Undo, is what a click on it does here.
        QVERIFY(notifications.invokeDefault());
        const std::optional<QString> original(text);
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, original, 5000), original);
        QVERIFY(notifications.closeAll());
        const auto shown = notifications.history();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().summary, QStringLiteral("Replaced in ") + nameOf(*target));
        QCOMPARE(shown.first().body, QStringLiteral("The original text can be put back for a "
                                                    "minute."));
        QVERIFY(tray.start());
        QVERIFY(tray.waitForIcon(quorvel.pid()));
    }

    // The menu with the undo entry on a dark desktop (the light one is saved above).
    void trayMenuOnADarkDesktop()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(4000), "the program's output carries the token");
        QVERIFY(writeDarkKdeGlobals(config.path()));
        QVERIFY(quorvel.start(
            {.configDir = config.path(),
             .token = token,
             .busAlwaysOn = true,
             .environment = {{QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("kde")},
                             {QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5")}}}));
        QVERIFY(tray.waitForIcon(quorvel.pid()));
        Target* target = editor(TargetKind::Editor);
        QVERIFY(target);
        replaceLastWord(*target);
        if (QTest::currentTestFailed())
            return;
        const QString entry = QStringLiteral("Undo Replace in ") + nameOf(*target);
        QVERIFY(chooseFromTrayMenu(tray, quorvel.pid(), entry,
                                   QStringLiteral("tray-menu-undo-dark.png")));
        const std::optional<QString> original(text);
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, original, 5000), original);
    }
};

QTEST_MAIN(TestUndoEndToEnd)
#include "tst_undo_e2e.moc"
