// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The user's own shortcut with the installed program in the private X session: chosen in
// Settings over the accessibility bus, taken at once (the old keys reach the focused program
// again), kept across a restart, reset; and keys another X client holds, told in Settings
// and by a real notification server, with another shortcut chosen instead.

#include "store/StorageManager.h"
#include "support/AccessibleControls.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/KeyWitness.h"
#include "support/NotificationServer.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631;

} // namespace

class TestShortcutEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    std::unique_ptr<QTemporaryDir> config;
    QString token;
    InstalledQuorvel quorvel;
    NotificationServer notifications;
    KeyboardProbe keyboard;

    QString confPath() const { return config->filePath(QStringLiteral("quorvel/quorvel.conf")); }
    // A token left under the old plain key is the first start's credential; the program
    // moves it into the keyring, where a restart finds it.
    bool startQuorvel(bool firstStart = true)
    {
        return quorvel.start(
            {.configDir = config->path(), .token = token, .plainToken = firstStart});
    }
    void stopQuorvel()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
    }
    QString storedShortcut()
    {
        return QSettings(confPath(), QSettings::IniFormat)
            .value(QLatin1String(StorageManager::globalShortcutKey))
            .toString();
    }

    // The settings window, opened as the desktop's launcher does, scrolled to its foot where
    // the shortcut is.
    std::optional<quint64> openSettings()
    {
        // Started again, Quorvel hands the request to the one that runs.
        const RunResult r = run(QStringLiteral(QUORVEL_INSTALLED_BIN), {"--settings"});
        if (!r.ok())
            return std::nullopt;
        const auto window =
            waitForWindow(QStringLiteral("^Quorvel — Settings$"), 10000, quorvel.pid());
        if (!window || !waitForActiveWindow(*window))
            return std::nullopt;
        if (const auto g = windowGeometry(*window))
            clickAt(g->center().x(), g->center().y(), 5, 15); // the wheel, downwards
        return window;
    }
    bool settingsSay(const QString& text, const QString& role = QStringLiteral("label"))
    {
        return waitForAccessible(quorvel.pid(), role, text, 10000).has_value();
    }
    // Records a new shortcut through "Change…", as a user does.
    bool record(const QString& keys, quint64 window, const QString& screenshotName = QString())
    {
        if (!pressAccessibleButton(quorvel.pid(), QStringLiteral("Change…")) ||
            !waitForAccessible(quorvel.pid(), QStringLiteral("text"),
                               QStringLiteral("New shortcut")))
            return false;
        if (!screenshotName.isEmpty()) {
            if (const auto g = windowGeometry(window))
                clickAt(g->center().x(), g->center().y(), 5, 15);
            screenshot(screenshotName, window);
        }
        return key(keys);
    }
    std::optional<quint64> popupWindow(int timeoutMs = 10000)
    {
        return waitForWindow(QStringLiteral("^Quorvel$"), timeoutMs, quorvel.pid());
    }
    bool closePopup(quint64 popup)
    {
        return activateWindow(popup) && key(QStringLiteral("Escape")) &&
               waitUntil([&] { return !windowExists(popup) || !isMapped(popup); }, 5000);
    }
    // Another X client's passive grab of these keys, for every lock-key combination.
    void holdKeys(KeySym symbol, unsigned int modifiers)
    {
        const Window root = DefaultRootWindow(keyboard.display());
        for (const unsigned int locks :
             {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
            XGrabKey(keyboard.display(), keyboard.keycodeOf(symbol), modifiers | locks, root, False,
                     GrabModeAsync, GrabModeAsync);
        XSync(keyboard.display(), False);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY(keyboard.display());
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }
    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
        QVERIFY(setAccessibilityEnabled(true));
    }
    void cleanup()
    {
        stopQuorvel();
        notifications.stop();
        XUngrabKey(keyboard.display(), AnyKey, AnyModifier, DefaultRootWindow(keyboard.display()));
        XSync(keyboard.display(), False);
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
    }

    void chosenInSettings()
    {
        QVERIFY(startQuorvel());
        QVERIFY(quorvel.waitForLog(QStringLiteral(">>> LAUNCHED"), 5000));
        auto settings = openSettings();
        QVERIFY(settings);
        QVERIFY(settingsSay(QStringLiteral("Ctrl")));
        QVERIFY(settingsSay(QStringLiteral("— works system-wide")));
        screenshot(QStringLiteral("shortcut-default"), *settings);

        QVERIFY(
            record(QStringLiteral("ctrl+alt+j"), *settings, QStringLiteral("shortcut-recording")));
        QVERIFY(quorvel.waitForLog(QStringLiteral("⌨️ [Shortcut] The shortcut is Ctrl+Alt+J"),
                                   5000));
        QCOMPARE(storedShortcut(), QStringLiteral("Ctrl+Alt+J"));
        QVERIFY(settingsSay(QStringLiteral("J")));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                  QStringLiteral("Reset to Ctrl+Alt+H")));
        screenshot(QStringLiteral("shortcut-changed"), *settings);
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));

        // The old keys reach the focused program again, and open nothing.
        KeyWitness witness;
        QVERIFY(witness.start());
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        QTRY_COMPARE_WITH_TIMEOUT(witness.pressesOf(keyboard.keycodeOf(XK_h)), 1, 5000);
        QVERIFY(!popupWindow(500));

        // The new ones run the whole road in a real editor.
        auto editor = startEditor(QStringLiteral("hello brave world"));
        QVERIFY(editor);
        QVERIFY(editor->selectLastWord());
        QVERIFY(key(QStringLiteral("ctrl+alt+j")));
        auto popup = popupWindow();
        QVERIFY(popup);
        QVERIFY(quorvel.waitForLog(
            QStringLiteral("✅ [StreamDelegate] Stream completed successfully"), 10000));
        QVERIFY(closePopup(*popup));

        // Kept across a restart.
        stopQuorvel();
        QVERIFY(startQuorvel(/*firstStart=*/false));
        QCOMPARE(storedShortcut(), QStringLiteral("Ctrl+Alt+J"));
        QVERIFY(editor->activate());
        QVERIFY(key(QStringLiteral("ctrl+alt+j")));
        popup = popupWindow();
        QVERIFY2(popup, "the chosen shortcut did not survive the restart");
        QVERIFY(closePopup(*popup));

        // "Reset" brings Ctrl+Alt+H back.
        settings = openSettings();
        QVERIFY(settings);
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Reset to Ctrl+Alt+H")));
        QTRY_COMPARE_WITH_TIMEOUT(storedShortcut(), QStringLiteral("Ctrl+Alt+H"), 5000);
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));
        QVERIFY(editor->activate());
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        popup = popupWindow();
        QVERIFY(popup);
        QVERIFY(closePopup(*popup));
    }

    // Another program holds Ctrl+Alt+H: a notification at start (no window is open), the
    // same words in Settings, and another shortcut chosen there works.
    void keysHeldByAnotherProgram()
    {
        if (!NotificationServer::isInstalled())
            QSKIP("dunst is not installed (scripts/deps.sh test)");
        QVERIFY(notifications.start());
        holdKeys(XK_h, ControlMask | Mod1Mask);

        QVERIFY(startQuorvel());
        QVERIFY(quorvel.waitForLog(
            QStringLiteral("⚠️ [Shortcut] Ctrl+Alt+H is used by another program"), 10000));
        QVERIFY(notifications.waitForDisplayed(1));
        screenshot(QStringLiteral("shortcut-conflict-notification"));
        // Its default action (a click on it) opens Settings, where the same is said.
        QVERIFY(notifications.invokeDefault());
        const auto settings =
            waitForWindow(QStringLiteral("^Quorvel — Settings$"), 10000, quorvel.pid());
        QVERIFY2(settings, "the notification's action did not open Settings");
        QVERIFY(notifications.closeAll());
        const QList<NotificationServer::Shown> said = notifications.history();
        const auto conflict =
            std::find_if(said.cbegin(), said.cend(), [](const NotificationServer::Shown& n) {
                return n.summary == QLatin1String("Ctrl+Alt+H is used by another program");
            });
        QVERIFY2(conflict != said.cend(), "no notification tells the conflict");
        QVERIFY2(conflict->body.startsWith(QStringLiteral("Choose another shortcut")),
                 qPrintable(conflict->body));

        QVERIFY(waitForActiveWindow(*settings));
        if (const auto g = windowGeometry(*settings))
            clickAt(g->center().x(), g->center().y(), 5, 15);
        QVERIFY(settingsSay(QStringLiteral("Ctrl+Alt+H is used by another program")));
        screenshot(QStringLiteral("shortcut-conflict"), *settings);

        QVERIFY(record(QStringLiteral("ctrl+alt+j"), *settings));
        QVERIFY(quorvel.waitForLog(QStringLiteral("⌨️ [Shortcut] The shortcut is Ctrl+Alt+J"),
                                   5000));
        QVERIFY(settingsSay(QStringLiteral("— works system-wide")));
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));
        auto editor = startEditor(QStringLiteral("hello brave world"));
        QVERIFY(editor);
        QVERIFY(editor->selectLastWord());
        QVERIFY(key(QStringLiteral("ctrl+alt+j")));
        const auto popup = popupWindow();
        QVERIFY(popup);
        QVERIFY(closePopup(*popup));
    }
};

QTEST_MAIN(TestShortcutEndToEnd)
#include "tst_shortcut_e2e.moc"
