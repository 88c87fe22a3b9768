// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program in the private desktop session, driven as a user would: real
// target programs, xdotool for keys and clicks, the rewrite endpoint on loopback.

#include "platform/CredentialStore.h"
#include "store/StorageManager.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

// The port the test build's API base points at.
constexpr quint16 apiPort = 47631;

const QString prompt = QStringLiteral("Rewrite this in my voice:\n\n");

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    std::unique_ptr<QTemporaryDir> config;
    QString token;
    InstalledQuorvel quorvel;

    QString confPath() const { return config->filePath(QStringLiteral("quorvel/quorvel.conf")); }

    // Starts the installed program; a token left under the old plain key is its credential.
    bool startQuorvel(bool plainToken = true, const QMap<QString, QString>& env = {})
    {
        return quorvel.start({.configDir = config->path(),
                              .token = token,
                              .plainToken = plainToken,
                              .busAlwaysOn = true,
                              .environment = env});
    }
    void stopQuorvel()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
    }
    bool waitForLog(const QString& line) { return quorvel.waitForLog(line); }
    void markLog() { quorvel.markLog(); }
    std::optional<quint64> popupWindow() { return quorvel.popupWindow(); }
    // Hands Quorvel a text through its D-Bus entry, as another program would.
    static RunResult handOver(const QString& text, const QString& userData = QString())
    {
        return run(QStringLiteral("gdbus"),
                   {"call", "--session", "--dest", "app.quorvel.Quorvel", "--object-path",
                    "/app/quorvel/Quorvel", "--method", "app.quorvel.Quorvel.humanizeSelectedText",
                    text, userData});
    }
    // Hands Quorvel a text through its D-Bus entry: its request follows every earlier one, so
    // once the endpoint has it, a request the steps before would have sent is there too.
    QStringList contentsUpToASentinel(int before)
    {
        const QString sentinel = QStringLiteral("sentinel text");
        if (!handOver(sentinel).ok())
            return {QStringLiteral("<the D-Bus entry did not answer>")};
        QStringList contents;
        waitUntil(
            [&] {
                contents.clear();
                const auto requests = server.requests();
                for (qsizetype i = before; i < requests.size(); ++i)
                    contents << contentOf(requests[i]).mid(prompt.size());
                return contents.contains(sentinel);
            },
            10000);
        return contents;
    }
    // A Replace that wrote nothing brings the popup back with the line saying why; closed
    // again, it gives the focus back.
    bool popupComesBackSaying(const QString& why)
    {
        if (!waitForLog(QStringLiteral("🔄 [PopupView] Replace wrote nothing: ") + why))
            return false;
        const auto back = popupWindow();
        if (!back || !waitForActiveWindow(*back) || !key(QStringLiteral("Escape")))
            return false;
        return waitUntil([&] { return popupGone(*back); }, 5000);
    }
    // The rewrite has finished streaming into the popup.
    bool waitForStreamEnd()
    {
        return waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }

    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
        // Quorvel turns accessibility on at launch; start every test from the default.
        setAccessibilityEnabled(false);
        QVERIFY(startQuorvel());
        QTRY_VERIFY_WITH_TIMEOUT(accessibilityEnabled().value_or(false), 10000);
    }

    void cleanup()
    {
        stopQuorvel();
        testsupport::BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
    }

    void tokenMovesToKeyringAndServesTheNextRun()
    {
        // The keyring answers after launch; the plain entry goes once it holds the token.
        auto fileHoldsToken = [this] {
            QFile file(confPath());
            return !file.open(QIODevice::ReadOnly) || file.readAll().contains(token.toUtf8());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!fileHoldsToken(), "the token is still in the settings file",
                                  10000);
        QSettings conf(confPath(), QSettings::IniFormat);
        QVERIFY(!conf.contains(QLatin1String(StorageManager::legacyApiKeyKey)));
        const auto stored =
            testsupport::BlockingKeyring().read(QLatin1String(StorageManager::credentialAccount));
        QCOMPARE(int(stored.status), int(platform::CredentialStore::Status::Ok));
        QVERIFY2(stored.value == token, "the keyring holds another token");

        // The next run finds the token in the keyring alone and sends it with a rewrite.
        stopQuorvel();
        QVERIFY(startQuorvel(/*plainToken=*/false));
        const int before = server.requestCount();
        QVERIFY(handOver(QStringLiteral("some text")).ok());
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
        QVERIFY2(server.requests().last().header("Authorization") == ("Bearer " + token).toUtf8(),
                 "the rewrite did not carry the stored token");
    }

    void dbusEntryOpensThePopup()
    {
        const int before = server.requestCount();
        const RunResult call = handOver(QStringLiteral("0123456789"), QStringLiteral("ignored"));
        QVERIFY2(call.ok(), call.standardError.constData());
        QVERIFY(waitForLog(QStringLiteral("🔧 [Service] humanizeSelectedText called\n"
                                          "🔧 [Service] Got text from service: 0123456789...\n")));
        QVERIFY(popupWindow());
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
        QCOMPARE(contentOf(server.requests().last()), prompt + QStringLiteral("0123456789"));

        markLog();
        QVERIFY(handOver(QString()).ok());
        QVERIFY(waitForLog(QStringLiteral("❌ [Service] No text in pasteboard")));
    }

    // A second D-Bus call while the first call's popup has the focus: Replace in its popup
    // goes to the program that was in front before the first popup, not to Quorvel.
    void dbusEntryWhileItsPopupHasTheFocus()
    {
        auto target = startGtkEntry(QStringLiteral("hello brave world"));
        QVERIFY(target);
        QVERIFY(target->selectSecondWord());
        QVERIFY(target->selectionReads(QStringLiteral("brave")));
        const QString stored = QStringLiteral("🎯 [AppDelegate] Stored previous app: ");
        auto storedSinceMark = [&] {
            const QString since = QString::fromUtf8(quorvel.logSinceMark());
            return since.mid(since.indexOf(stored)).section(QLatin1Char('\n'), 0, 0);
        };

        markLog();
        QVERIFY(handOver(QStringLiteral("first text")).ok());
        QVERIFY(waitForLog(stored));
        const QString first = storedSinceMark();
        QVERIFY2(!first.contains(QStringLiteral("quorvel"), Qt::CaseInsensitive),
                 qPrintable(first));
        const auto firstPopup = popupWindow();
        QVERIFY(firstPopup);
        QVERIFY(waitForActiveWindow(*firstPopup));

        markLog();
        QVERIFY(handOver(QStringLiteral("second text")).ok());
        QVERIFY(waitForLog(stored));
        QCOMPARE(storedSinceMark(), first);
        QVERIFY(waitForStreamEnd());
        const auto secondPopup = popupWindow();
        QVERIFY(secondPopup);
        QCOMPARE(contentOf(server.requests().last()), prompt + QStringLiteral("second text"));
        QVERIFY(pressUntilClosed(quorvel.pid(), *secondPopup, PopupButton::Replace));
        QVERIFY(waitForLog(QStringLiteral("✅ [AccessibilityHelper] AX replace successful")));
        QVERIFY(waitForActiveWindow(target->window()));
        const std::optional<QString> after(QStringLiteral("hello courageous world"));
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, after, 5000), after);
    }

    // Once a closed popup's views were released, the next popup loads them again: it opens,
    // streams the rewrite in and copies it.
    void popupAfterTheViewsWereReleased()
    {
        stopQuorvel();
        QVERIFY(startQuorvel(
            true, {{QStringLiteral("QUORVEL_VIEW_RELEASE_DELAY_MS"), QStringLiteral("300")}}));
        QVERIFY(handOver(QStringLiteral("the first text")).ok());
        const auto first = popupWindow();
        QVERIFY(first);
        QVERIFY(waitForStreamEnd());
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(popupGone(*first), 5000);
        QVERIFY(
            waitForLog(QStringLiteral("🧹 [Window] Released the views of the closed windows")));

        markLog();
        QVERIFY(handOver(QStringLiteral("the second text")).ok());
        const auto second = popupWindow();
        QVERIFY2(second, "no popup after the release");
        QVERIFY(waitForStreamEnd());
        QCOMPARE(windowGeometry(*second)->size(), QSize(360, 500));
        QVERIFY(waitUntil(
            [&] {
                pressPopupButton(quorvel.pid(), PopupButton::Copy);
                return clipboardBytes(QStringLiteral("UTF8_STRING"), 500) ==
                       std::optional<QByteArray>("courageous");
            },
            10000));
    }

    void secondStartExits()
    {
        ChildProcess second;
        QVERIFY(second.start(QStringLiteral(QUORVEL_INSTALLED_BIN), {},
                             {{QStringLiteral("XDG_CONFIG_HOME"), config->path()}}));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.output().trimmed(),
                 QByteArray("Quorvel is already running in this session: its window is shown."));
        QVERIFY(waitForLog(QStringLiteral("🔧 [Service] Activated by another start")));
        QVERIFY(quorvel.isRunning());
    }

    // From the shortcut to the replaced word, one row per road: read and write over AT-SPI;
    // no accessibility at all (copy road in, paste road out); read over AT-SPI but no
    // accessible write (paste road). The clipboard holds its image and text afterwards.
    void shortcutRewritesASelectedWord_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("lastWord");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("roadLine");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("GTK entry: AT-SPI both ways")
            << int(TargetKind::GtkEntry) << false << "brave"
            << "✅ [AccessibilityHelper] AX replace successful"
            << "hello courageous world" << false;
        QTest::newRow("Tk entry, not on the accessibility bus: copy road, paste road")
            << int(TargetKind::NoAccessibilityEntry) << true << "world"
            << "🔧 [AccessibilityHelper] Not an accessible application, using clipboard fallback..."
            << "hello brave courageous" << true;
        QTest::newRow("Qt Quick field, no accessible write: paste road")
            << int(TargetKind::QtQuickField) << true << "world"
            << "🔧 [AccessibilityHelper] AX failed, using clipboard fallback..."
            << "hello brave courageous" << true;
        // Read back after the write: only what the field holds counts, and nothing goes in twice.
        QTest::newRow("field whose accessible write changes nothing: read back, pasted once")
            << int(TargetKind::UnwritableField) << true << "world"
            << "🔧 [AccessibilityHelper] AX replace result: -8"
            << "hello brave courageous" << true;
        QTest::newRow("field slower to insert than a call waits: read back, inserted once")
            << int(TargetKind::SlowInsertField) << true << "world"
            << "✅ [AccessibilityHelper] AX replace successful"
            << "hello brave courageous" << false;
        // Fields that let go of their selection when the popup takes the focus: selected again
        // over the accessibility bus; where that is not possible, the whole line pasted over.
        QTest::newRow("Qt field that drops its selection on focus-out: selected again, written")
            << int(TargetKind::ForgetfulField) << true << "world"
            << "🔧 [AccessibilityHelper] Selection set again where the text was read"
            << "hello brave courageous" << false;
        QTest::newRow("Qt Quick field that drops its selection on focus-out: whole line pasted")
            << int(TargetKind::ForgetfulQuickField) << true << "world"
            << "🔧 [AccessibilityHelper] Selection could not be set again, pasting over the whole "
               "line"
            << "hello brave courageous" << true;
    }
    void shortcutRewritesASelectedWord()
    {
        QFETCH(int, kind);
        QFETCH(bool, lastWord);
        QFETCH(QString, word);
        QFETCH(QString, roadLine);
        QFETCH(QString, after);
        QFETCH(bool, pasted);
        auto target = startTarget(TargetKind(kind), QStringLiteral("hello brave world"));
        QVERIFY(target);
        QVERIFY(lastWord ? target->selectLastWord() : target->selectSecondWord());
        if (TargetKind(kind) != TargetKind::NoAccessibilityEntry)
            QVERIFY(target->selectionReads(word));
        QVERIFY(fillClipboardToKeep());

        const int before = server.requestCount();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        const auto popup = popupWindow();
        QVERIFY(popup);
        QVERIFY(waitForActiveWindow(*popup));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
        QCOMPARE(contentOf(server.requests().last()), prompt + word);
        expectClipboardKept(); // also after the copy road
        // Read over AT-SPI, the clipboard was never touched: this process still owns it.
        if (TargetKind(kind) != TargetKind::NoAccessibilityEntry)
            QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
        QVERIFY(waitForStreamEnd());
        QVERIFY(waitForLog(QStringLiteral("📝 [StreamDelegate] Token received: rageous")));
        if (TargetKind(kind) == TargetKind::GtkEntry)
            screenshot(QStringLiteral("e2e-popup-done.png"), *popup);

        const bool forgetful = TargetKind(kind) == TargetKind::ForgetfulField ||
                               TargetKind(kind) == TargetKind::ForgetfulQuickField;
        if (forgetful) {
            // The popup does not take the keyboard focus on X11; the user looks at another
            // window meanwhile, and the field lets go of its selection.
            auto other = startTarget(TargetKind::GtkEntry, QStringLiteral("elsewhere"));
            QVERIFY(other);
            QVERIFY(target->process().waitForOutput(QStringLiteral("selection dropped"), 5000));
        }

        markLog();
        // Clicked as a user clicks it: the pointer on the button, the window manager between.
        QVERIFY(pressUntilClosed(quorvel.pid(), *popup, PopupButton::Replace, Press::Click));
        QVERIFY(waitForLog(roadLine));
        QVERIFY(waitForLog(QStringLiteral("🔄 [PopupView] Replace result: true")));
        if (pasted) {
            QVERIFY(waitForLog(QStringLiteral("🔧 [AccessibilityHelper] ⌘V sent")));
            QVERIFY(waitForLog(QStringLiteral("🔧 [AccessibilityHelper] Clipboard restored")));
        }
        QVERIFY(waitForActiveWindow(target->window()));
        // Nothing of the shortcut reached the field, and only the word changed.
        QCOMPARE(
            readUntil([&] { return target->readFieldText(); }, std::optional<QString>(after), 5000),
            std::optional<QString>(after));
        expectClipboardKept();
    }

    // Terminals that no name list holds, each with a program in its foreground that records
    // every byte and interrupt: the shortcut reads without keys (the terminal's own accessible
    // text, or its own PRIMARY), Replace answers false and leaves the rewrite on the clipboard,
    // and the program is sent nothing.
    void terminalsAreSentNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("selectLine");
        QTest::addColumn<QString>("read"); // what the rewrite is asked for; empty: nothing
        QTest::newRow("termit (on the accessibility bus), a line selected")
            << int(TargetKind::VteTerminal) << true << "quorvel terminal";
        QTest::newRow("pterm, a line selected")
            << int(TargetKind::PtermTerminal) << true << "quorvel terminal";
        // Text highlighted earlier in another program stays in PRIMARY; it is not the
        // terminal's selection.
        QTest::newRow("termit, nothing selected, PRIMARY held by another program")
            << int(TargetKind::VteTerminal) << false << QString();
        QTest::newRow("pterm, nothing selected, PRIMARY held by another program")
            << int(TargetKind::PtermTerminal) << false << QString();
    }
    void terminalsAreSentNothing()
    {
        QFETCH(int, kind);
        QFETCH(bool, selectLine);
        QFETCH(QString, read);
        ChildProcess stale;
        QVERIFY(stale.start(QStringLiteral("xclip"), {"-quiet", "-selection", "primary", "-i"}));
        stale.write("highlighted long ago elsewhere");
        stale.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(
            primaryBytes(), std::optional<QByteArray>("highlighted long ago elsewhere"), 10000);

        auto target = startTarget(TargetKind(kind), QStringLiteral("quorvel terminal"));
        QVERIFY(target);
        if (selectLine) {
            QVERIFY(target->selectAll());
            QTRY_COMPARE_WITH_TIMEOUT(
                QString::fromUtf8(primaryBytes().value_or(QByteArray())).trimmed(), read, 10000);
        }
        QVERIFY(fillClipboardToKeep());

        const int before = server.requestCount();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        const auto popup = popupWindow();
        QVERIFY(popup);
        if (!read.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
            QCOMPARE(contentOf(server.requests().at(before)).mid(prompt.size()).trimmed(), read);
            QVERIFY(waitForStreamEnd());
            markLog();
            QVERIFY(pressUntilClosed(quorvel.pid(), *popup, PopupButton::Replace));
            QVERIFY(waitForLog(QStringLiteral(
                "❌ [AccessibilityHelper] Frontmost app is a terminal, not replacing")));
            QVERIFY(waitForLog(QStringLiteral("🔄 [PopupView] Replace result: false")));
            // The rewrite is not lost: it is on the clipboard, and the user is told why.
            QVERIFY(popupComesBackSaying(
                QStringLiteral("Nothing was replaced: %1 is a terminal, where text goes to the "
                               "program running in it. The rewrite is on the clipboard, ready "
                               "to paste.")
                    .arg(kind == int(TargetKind::PtermTerminal)
                             ? QStringLiteral("PuTTY Terminal Emulator") // its desktop entry's
                             : QStringLiteral("Termit"))));
            QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")),
                     std::optional<QByteArray>("courageous"));
            QVERIFY(target->activate());
        } else {
            // The clipboard was never taken: the test process still serves it.
            QVERIFY(QGuiApplication::clipboard()->ownsClipboard());
            expectClipboardKept();
        }

        // The program is there and listening, and what it got is exactly what is typed now:
        // anything Quorvel had sent would have come first.
        if (read.isEmpty()) {
            QCOMPARE(contentsUpToASentinel(before), QStringList{"sentinel text"});
            // The sentinel's popup takes the focus once the window manager maps it: the
            // program gets it back after that, not before.
            const auto sentinelPopup = popupWindow();
            QVERIFY(sentinelPopup);
            QVERIFY(waitForActiveWindow(*sentinelPopup));
            QVERIFY(target->activate());
        }
        QVERIFY(key(QStringLiteral("z")));
        QTRY_COMPARE_WITH_TIMEOUT(target->received(), QByteArray("z"), 10000);
        QVERIFY(key(QStringLiteral("ctrl+c")));
        QTRY_COMPARE_WITH_TIMEOUT(target->received(), QByteArray("z<SIGINT>"), 10000);
    }

    // A clipboard manager that refills the emptied clipboard (xclipboard does, and takes every
    // copy over too): its refill is not the selection, and Replace writes over nothing.
    void clipboardManagerInTheSession_data()
    {
        QTest::addColumn<bool>("selectWord");
        QTest::addColumn<QString>("after");
        QTest::newRow("nothing selected: nothing read") << false << "hello brave world";
        QTest::newRow("a word selected: the program's copy, taken over by the manager")
            << true << "hello brave courageous";
    }
    void clipboardManagerInTheSession()
    {
        QFETCH(bool, selectWord);
        QFETCH(QString, after);
        ChildProcess manager;
        QVERIFY(manager.start(QStringLiteral("xclipboard"), {}));
        // An Xt program: no _NET_WM_PID, found by its class.
        QVERIFY(waitForWindow(QStringLiteral("^XClipboard$"), 10000));
        // It starts by owning the clipboard, empty; then takes every copy over.
        QVERIFY(waitUntil([] { return !clipboardTargets(1000).isEmpty(); }, 10000));
        QVERIFY(setClipboardText(QStringLiteral("old clipboard text")));
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsClipboard(), 10000);
        const std::optional<QByteArray> old("old clipboard text");
        QCOMPARE(
            readUntil([] { return clipboardBytes(QStringLiteral("UTF8_STRING")); }, old, 10000),
            old);

        auto target = startNoAccessibilityEntry(QStringLiteral("hello brave world"));
        QVERIFY(target);
        if (selectWord)
            QVERIFY(target->selectLastWord());
        const int before = server.requestCount();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        const auto popup = popupWindow();
        QVERIFY(popup);
        const QString lateRefill =
            QStringLiteral("Clipboard manager brought the old clipboard back after the copy");
        if (selectWord &&
            waitUntil(
                [&] {
                    return server.requestCount() > before ||
                           quorvel.output().contains(lateRefill.toUtf8());
                },
                10000) &&
            server.requestCount() == before) {
            // The manager, slow on a loaded machine, refilled the emptied clipboard only after
            // the program's copy: the copy is gone and the old text must not stand in for it.
            QCOMPARE(contentsUpToASentinel(before), QStringList{"sentinel text"});
            QSKIP("the clipboard manager refilled the clipboard after the copy this time");
        }
        if (selectWord) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
            QCOMPARE(contentOf(server.requests().at(before)), prompt + QStringLiteral("world"));
            QVERIFY(waitForStreamEnd());
            markLog();
            QVERIFY(pressUntilClosed(quorvel.pid(), *popup, PopupButton::Replace));
            QVERIFY(waitForLog(QStringLiteral("🔧 [AccessibilityHelper] Clipboard restored")));
        } else {
            // The old clipboard text never reached the endpoint: nothing was read.
            QCOMPARE(contentsUpToASentinel(before), QStringList{"sentinel text"});
            // The sentinel's popup takes the focus whenever the window manager gets to it,
            // which can be after the program got it back: closed, it cannot.
            const auto sentinelPopup = popupWindow();
            QVERIFY(sentinelPopup);
            QVERIFY(waitForStreamEnd());
            QVERIFY(waitUntil(
                [&] {
                    if (popupGone(*sentinelPopup))
                        return true;
                    if (activeWindow() == *sentinelPopup)
                        key(QStringLiteral("Escape"));
                    return false;
                },
                10000));
        }
        QVERIFY(target->activate());
        QCOMPARE(
            readUntil([&] { return target->readFieldText(); }, std::optional<QString>(after), 5000),
            std::optional<QString>(after));
        QCOMPARE(readUntil([] { return clipboardBytes(QStringLiteral("UTF8_STRING")); }, old, 5000),
                 old);
    }

    // A clipboard whose formats cannot all be saved within the budget is never cleared: the
    // selection comes from the program's own PRIMARY, and the paste road does not run.
    void incompleteSnapshotKeepsTheClipboard()
    {
        ChildProcess owner;
        QVERIFY(owner.start(QStringLiteral(QUORVEL_CLIPBOARD_FIXTURE),
                            {"own", "--slow", "image/png", "--delay-ms", "3000",
                             "UTF8_STRING=kept text", "image/png=slow image"}));
        QVERIFY(owner.waitForOutput(QStringLiteral("ready\n"), 10000));
        auto target = startNoAccessibilityEntry(QStringLiteral("hello brave world"));
        QVERIFY(target);
        QVERIFY(target->selectLastWord());

        const int before = server.requestCount();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        QVERIFY(waitForLog(QStringLiteral(
            "🔧 [AccessibilityHelper] Clipboard could not be saved whole, leaving it as it is")));
        const auto popup = popupWindow();
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
        QCOMPARE(contentOf(server.requests().at(before)), prompt + QStringLiteral("world"));
        QVERIFY(waitForStreamEnd());

        markLog();
        QVERIFY(pressUntilClosed(quorvel.pid(), *popup, PopupButton::Replace));
        QVERIFY(waitForLog(QStringLiteral(
            "❌ [AccessibilityHelper] Clipboard could not be saved whole, not pasting")));
        QVERIFY(waitForLog(QStringLiteral("🔄 [PopupView] Replace result: false")));
        // Not even the rewrite goes over what could not be saved: the popup holds it.
        QVERIFY(popupComesBackSaying(QStringLiteral(
            "Nothing was replaced: the clipboard holds something Quorvel could not save, and "
            "pasting would lose it. Copy the rewrite from here.")));
        QVERIFY(target->activate());
        const std::optional<QString> unchanged("hello brave world");
        QCOMPARE(readUntil([&] { return target->readFieldText(); }, unchanged, 5000), unchanged);
        QVERIFY2(!owner.output().contains("lost"), "the clipboard was taken from its owner");
        QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")),
                 std::optional<QByteArray>("kept text"));
    }

    // The shortcut while the popup itself has the focus reads nothing and leaves the popup,
    // still streaming, as it is.
    void shortcutWithThePopupFocusedKeepsIt()
    {
        server.enqueueScript(RewriteServer::stallAfter({QStringLiteral("first ")}, 20000));
        auto target = startGtkEntry(QStringLiteral("hello brave world"));
        QVERIFY(target);
        QVERIFY(target->selectSecondWord());
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        QVERIFY(waitForLog(QStringLiteral("📝 [StreamDelegate] Token received: first ")));
        const auto popup = popupWindow();
        QVERIFY(popup);
        QVERIFY(waitForActiveWindow(*popup));
        const int requests = server.requestCount();

        markLog();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        QVERIFY(
            waitForLog(QStringLiteral("🎯 [AppDelegate] Quorvel is frontmost, keeping the popup")));
        QVERIFY(isMapped(*popup));
        QCOMPARE(server.requestCount(), requests);
        const QByteArray since = quorvel.logSinceMark();
        QVERIFY2(!since.contains("Stored previous app"), since.constData());
        QVERIFY2(!since.contains("Request was cancelled"), since.constData());
        // Replace still goes back to the program the popup was opened from.
        QVERIFY(target->activate());
    }

    void secondShortcutReplacesTheStreamingPopup()
    {
        server.enqueueScript(RewriteServer::stallAfter({QStringLiteral("first ")}, 20000));
        auto target = startGtkEntry(QStringLiteral("hello brave world"));
        QVERIFY(target);
        QVERIFY(target->selectSecondWord());
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        QVERIFY(waitForLog(QStringLiteral("📝 [StreamDelegate] Token received: first ")));
        const auto first = popupWindow();
        QVERIFY(first);
        screenshot(QStringLiteral("e2e-popup-streaming.png"), *first);

        QVERIFY(target->activate());
        markLog();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        QVERIFY(waitForLog(QStringLiteral("🔄 [StreamDelegate] Request was cancelled")));
        QVERIFY(waitForStreamEnd());
        QTRY_VERIFY_WITH_TIMEOUT(popupGone(*first), 5000);
        const auto second = popupWindow();
        QVERIFY(second);
        QVERIFY(*second != *first || isMapped(*second));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_app_e2e.moc"
