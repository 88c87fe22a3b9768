// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program natively on Wayland, driven as a user would: the shortcut (KWin: the
// portal; sway: the command the user binds), real GTK 3 and Qt programs, the popup pressed
// over the accessibility bus, the rewrite endpoint on loopback.

#include "platform/wayland/Portal.h"
#include "platform/wayland/PortalGlobalShortcut.h"
#include "store/StorageManager.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleControls.h"
#include "support/BlockingKeyring.h"
#include "support/Clipboard.h"
#include "support/InstalledQuorvel.h"
#include "support/Polling.h"
#include "support/RewriteServer.h"
#include "support/Wayland.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

Q_DECLARE_METATYPE(testsupport::WaylandProgram)

namespace {

constexpr quint16 apiPort = 47631;
const QString prompt = QStringLiteral("Rewrite this in my voice:\n\n");

} // namespace

class tst_WaylandEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    std::unique_ptr<QTemporaryDir> config;
    QString token;
    InstalledQuorvel quorvel;

    bool onSway() const { return waylandCompositor() == QLatin1String("sway"); }
    // sway with KDE's portal backend installed, as GNOME with a KDE program: the portal
    // advertises GlobalShortcuts, and no backend there serves it.
    static bool withKdePortalBackend()
    {
        return waylandCompositor() == QLatin1String("sway") &&
               qEnvironmentVariable("QUORVEL_SWAY_PORTALS") == QLatin1String("kde");
    }

    bool startQuorvel()
    {
        // The shortcut is in place (KWin) or the user is told how to bind it (sway).
        return quorvel.start(
            {.configDir = config->path(),
             .token = token,
             .unset = {QStringLiteral("QT_QPA_PLATFORM")},
             .readyLine = onSway() ? QStringLiteral("bindsym Ctrl+Alt+h exec quorvel --rewrite")
                                   : QStringLiteral("✅ [Shortcut] Bound through")});
    }
    bool waitForLog(const QString& line, int timeoutMs = 10000)
    {
        return quorvel.waitForLog(line, timeoutMs);
    }
    void markLog() { quorvel.markLog(); }
    // The user's shortcut: KWin hands it to Quorvel through the portal; sway runs the bound
    // command, which asks the running Quorvel over the session bus.
    bool pressShortcut()
    {
        return typeChord({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("h"));
    }
    bool popupActive()
    {
        std::optional<bool> active;
        const bool ok = waitUntil(
            [&] {
                active = accessibleWindowActive(quorvel.pid(), QStringLiteral("Quorvel"));
                return active.value_or(false);
            },
            10000);
        if (!ok)
            qWarning() << "the popup is" << (active ? "there but not active" : "not on the bus");
        return ok;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_WAYLAND_SESSION();
        // The test presses the popup's buttons as a screen reader would: the bus is on before
        // Quorvel starts, as with an assistive technology running.
        QVERIFY(setAccessibilityEnabled(true));
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }

    void init()
    {
        if (QTest::currentTestFunction() == QByteArrayView("shortcutFallsBackToTheBoundCommand") &&
            !withKdePortalBackend())
            QSKIP("needs sway with KDE's portal backend (QUORVEL_SWAY_PORTALS=kde)");
        config = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
        QVERIFY(startQuorvel());
    }

    void cleanup()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
        // The next test's token must be the one Quorvel moves into the keyring.
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
    }

    // From the shortcut to the replaced text, one row per road; the clipboard holds its image
    // and text afterwards, byte for byte.
    void shortcutRewritesTheSelection_data()
    {
        QTest::addColumn<WaylandProgram>("program");
        QTest::addColumn<QString>("storedAs"); // the name Quorvel goes back to it by
        QTest::addColumn<QString>("roadLine");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("GTK 3: accessibility both ways")
            << WaylandProgram::Gtk3Entry << "zenity"
            << "✅ [AccessibilityHelper] AX replace successful" << false;
        // The field drops its selection when the popup takes the focus, and Qt 6.4 does not
        // set one over the accessibility bus: its whole line is selected and pasted over.
        QTest::newRow("Qt Quick: read over accessibility, written by the paste road")
            << WaylandProgram::QtQuickField << "Qml Runtime"
            << "🔧 [AccessibilityHelper] Selection could not be set again, pasting over the whole "
               "line"
            << true;
        QTest::newRow("GTK 3 off the accessibility bus: copy road in, paste road out")
            << WaylandProgram::Gtk3EntryOffTheBus << "zenity"
            << "🔧 [AccessibilityHelper] Not an accessible application, using clipboard fallback..."
            << true;
        // Its process holds a terminal for the panel; the document, focused, is no terminal.
        // Qt 5's text offers no EditableText: the paste road writes.
        QTest::newRow("Kate, its terminal panel opened and hidden: the paste road")
            << WaylandProgram::KateWithTerminal << "kate"
            << "🔧 [AccessibilityHelper] AX failed, using clipboard fallback..." << true;
    }
    void shortcutRewritesTheSelection()
    {
        QFETCH(WaylandProgram, program);
        QFETCH(QString, storedAs);
        QFETCH(QString, roadLine);
        QFETCH(bool, pasted);
        const QString text = QStringLiteral("hello brave world");
        const QByteArray png = pngBytes(24, false);
        auto owner = ownClipboard(
            {{QStringLiteral("image/png"), png}, {QStringLiteral("text/plain"), "kept text"}});
        QVERIFY(owner);
        auto expectClipboardKept = [&] {
            QCOMPARE(waylandPaste(QStringLiteral("image/png")), std::optional<QByteArray>(png));
            QCOMPARE(waylandPaste(QStringLiteral("text/plain")),
                     std::optional<QByteArray>("kept text"));
        };
        auto target = startWaylandProgram(program, text);
        QVERIFY(target);

        const int before = server.requestCount();
        QVERIFY(pressShortcut());
        QVERIFY(waitForLog(QStringLiteral("🎯 [AppDelegate] Stored previous app: ") + storedAs));
        QVERIFY(popupActive());
        QVERIFY(waitUntil([&] { return !server.rewritesSince(before).isEmpty(); }, 10000));
        QCOMPARE(server.rewritesSince(before), QStringList{prompt + text});
        expectClipboardKept(); // also after the copy road
        QVERIFY(waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        if (program == WaylandProgram::Gtk3Entry)
            QVERIFY(!waylandScreenshot(
                         QStringLiteral("wayland-%1-popup-done.png").arg(waylandCompositor()))
                         .isEmpty());

        markLog();
        const QByteArray terminalGot = terminalTranscript(); // Kate's panel: nothing more
        QVERIFY(pressPopupButton(quorvel.pid(), PopupButton::Replace));
        QVERIFY(waitForLog(roadLine));
        QVERIFY(waitForLog(QStringLiteral("🔄 [PopupView] Replace result: true")));
        if (pasted) {
            QVERIFY(waitForLog(QStringLiteral("🔧 [AccessibilityHelper] ⌘V sent")));
            QVERIFY(waitForLog(QStringLiteral("🔧 [AccessibilityHelper] Clipboard restored")));
        }
        const qint64 pid = target->pid();
        QVERIFY(waitUntil([&] { return focusedWindowPid() == pid; }, 5000));
        if (program == WaylandProgram::Gtk3EntryOffTheBus) {
            QVERIFY(typeChord({}, QStringLiteral("Return")));
            QVERIFY(target->waitForFinished(5000));
            QCOMPARE(target->standardOutput().trimmed(), QByteArray("courageous"));
        } else {
            std::optional<AccessibleText> field;
            waitUntil(
                [&] {
                    field = focusedAccessibleText(pid, 500);
                    return field && field->text == QStringLiteral("courageous");
                },
                5000);
            QVERIFY(field);
            QCOMPARE(field->text, QStringLiteral("courageous"));
        }
        expectClipboardKept();
        QCOMPARE(terminalTranscript(), terminalGot);
    }

    // The GlobalShortcuts portal is advertised but does not bind (KDE's backend outside
    // Plasma answers CreateSession with 2): Quorvel says how to bind the command instead,
    // and the command the desktop then runs rewrites the selection.
    void shortcutFallsBackToTheBoundCommand()
    {
        QVERIFY(platform::wayland::Portal().interfaceVersion(
                    QLatin1String(platform::wayland::PortalGlobalShortcut::interface)) > 0);
        const QByteArray output = quorvel.output();
        const qsizetype failed =
            output.indexOf("❌ [Shortcut] The GlobalShortcuts portal did not bind the shortcut");
        QVERIFY2(failed >= 0, output.constData());
        QVERIFY(output.indexOf("bindsym Ctrl+Alt+h exec quorvel --rewrite", failed) > failed);

        auto target = startWaylandProgram(WaylandProgram::Gtk3Entry, QStringLiteral("hello"));
        QVERIFY(target);
        const int before = server.requestCount();
        QVERIFY(pressShortcut()); // sway runs the bound quorvel --rewrite
        QVERIFY(waitForLog(QStringLiteral("🔧 [Service] Action: rewrite")));
        QVERIFY(popupActive());
        QVERIFY(waitUntil([&] { return !server.rewritesSince(before).isEmpty(); }, 10000));
        QCOMPARE(server.rewritesSince(before), QStringList{prompt + QStringLiteral("hello")});
    }

    // Another shortcut chosen in Settings on KWin: Plasma 5.27's portal keeps the keys it
    // first bound, so the new ones go through kglobalaccel; they open the popup, the old ones
    // no longer do, and "Reset" brings Ctrl+Alt+H back through the portal.
    void changedShortcutOnKWin()
    {
        if (onSway())
            QSKIP("sway runs the command the user binds: Settings shows the line");
        // Not Ctrl+Alt+J nor K: the shortcut tests hold those in kglobalaccel.
        const auto rewrites = [&] {
            return quorvel.logSinceMark().count("🎯 [AppDelegate] Stored previous app:");
        };
        markLog();
        QVERIFY(run(QStringLiteral(QUORVEL_INSTALLED_BIN), {QStringLiteral("--settings")}).ok());
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Change…"), 10000));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("text"),
                                  QStringLiteral("New shortcut")));
        QVERIFY(waitUntil([&] { return focusedWindowPid() == quorvel.pid(); }, 5000));
        QVERIFY(typeChord({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("u")));
        QVERIFY(waitForLog(QStringLiteral("⌨️ [Shortcut] The shortcut is Ctrl+Alt+U")));
        QVERIFY(waitForLog(QStringLiteral("✅ [Shortcut] Bound through"), 20000));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"),
                                  QStringLiteral("— works system-wide")));
        QVERIFY(!waylandScreenshot(QStringLiteral("wayland-kwin-shortcut-changed.png")).isEmpty());
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));

        auto target = startWaylandProgram(WaylandProgram::Gtk3Entry, QStringLiteral("hello"));
        QVERIFY(target);
        markLog();
        // The old keys first: once the new ones have opened the popup, the old ones' press
        // has been handled too.
        QVERIFY(pressShortcut());
        QVERIFY(typeChord({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("u")));
        QVERIFY(popupActive());
        QVERIFY(waitUntil([&] { return rewrites() >= 1; }, 5000));
        QCOMPARE(rewrites(), 1);
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Close")) ||
                pressAccessibleButton(quorvel.pid(), QStringLiteral("✕")));

        markLog();
        QVERIFY(run(QStringLiteral(QUORVEL_INSTALLED_BIN), {QStringLiteral("--settings")}).ok());
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Reset to Ctrl+Alt+H"), 10000));
        QVERIFY(waitForLog(QStringLiteral("✅ [Shortcut] Bound through the desktop's "
                                          "GlobalShortcuts portal"),
                           20000));
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));
        QVERIFY(waitUntil([&] { return focusedWindowPid() == target->pid(); }, 5000));
        markLog();
        QVERIFY(pressShortcut());
        QVERIFY(popupActive());
        QVERIFY(waitUntil([&] { return rewrites() == 1; }, 5000));
    }

    // A terminal has the focus with cat running in it: it gets no Ctrl+C (which would end
    // cat) and no paste.
    void aTerminalIsSentNothing_data()
    {
        QTest::addColumn<WaylandProgram>("program");
        QTest::newRow("foot, not on the accessibility bus") << WaylandProgram::Terminal;
        QTest::newRow("sakura, a GTK 3 terminal") << WaylandProgram::VteTerminal;
    }
    void aTerminalIsSentNothing()
    {
        QFETCH(WaylandProgram, program);
        if (program == WaylandProgram::Terminal && !onSway())
            QSKIP("foot 1.13 ends with SIGFPE on KWin's nested output");
        auto copy = waylandCopy("a paste would type this", QStringLiteral("text/plain"));
        QVERIFY(copy);
        auto terminal = startWaylandProgram(program, QStringLiteral("cat is running"));
        QVERIFY(terminal);
        QVERIFY(pressShortcut());
        QVERIFY(popupActive());
        QVERIFY(pressPopupButton(quorvel.pid(), PopupButton::Close));
        QVERIFY(waitUntil([&] { return focusedWindowPid() == terminal->pid(); }, 5000));
        // What the terminal received so far ends up in cat's file once a line ends.
        QVERIFY(typeChord({}, QStringLiteral("q")));
        QVERIFY(typeChord({}, QStringLiteral("Return")));
        QVERIFY(waitUntil([] { return !terminalTranscript().isEmpty(); }, 5000));
        QCOMPARE(terminalTranscript(), QByteArray("q\n")); // no paste, no control character
        QVERIFY(terminal->isRunning());                    // no Ctrl+C reached cat
        QVERIFY(!quorvel.output().contains("⌘V sent"));
        QVERIFY(quorvel.output().contains("🎯 [AppDelegate] Stored previous app:"));
    }
};

QTEST_GUILESS_MAIN(tst_WaylandEndToEnd)
#include "tst_wayland_e2e.moc"
