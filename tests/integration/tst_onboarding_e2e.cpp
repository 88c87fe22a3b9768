// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program's first run and its reach without a tray, in the private desktop
// session: an empty settings file and an empty keyring, the onboarding window driven through
// the accessibility bus by its controls' names, as a screen reader would.

#include "app/TrayPresence.h"
#include "store/StorageManager.h"
#include "support/AtspiClient.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/NotificationServer.h"
#include "support/Polling.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

const QString settingsTitle = QStringLiteral("^Quorvel — Settings");

// Quorvel's windows that sit inside a tray host's window: its tray icons.
QStringList trayIcons()
{
    const RunResult tree = run(QStringLiteral("xwininfo"), {"-root", "-tree"});
    QStringList icons;
    int trayDepth = -1;
    for (const QByteArray& line : tree.standardOutput.split('\n')) {
        const int depth = int(line.size() - line.trimmed().size());
        if (trayDepth >= 0 && depth <= trayDepth)
            trayDepth = -1;
        if (line.contains("\"trayer\")"))
            trayDepth = depth;
        else if (trayDepth >= 0 && line.contains("(\"quorvel\" \"quorvel\")"))
            icons.append(QString::fromUtf8(line.trimmed().split(' ').first()));
    }
    return icons;
}

// A desktop entry's keys as "Group/Key".
QMap<QString, QString> desktopEntry(const QString& path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    QString group;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            group = line.mid(1, line.size() - 2);
        else if (!line.startsWith(QLatin1Char('#')) && line.contains(QLatin1Char('=')))
            keys.insert(group + QLatin1Char('/') + line.section(QLatin1Char('='), 0, 0),
                        line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// How long Quorvel's main thread takes to answer a D-Bus call to one of its own objects (the
// object lives on that thread, so a thread stuck in a wait answers nothing); -1 when no
// answer came within the deadline.
qint64 mainThreadAnswerMs(int deadlineMs = 3000)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("app.quorvel.Quorvel"), QStringLiteral("/app/quorvel/Quorvel"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, deadlineMs);
    return reply.type() == QDBusMessage::ReplyMessage ? clock.elapsed() : -1;
}

} // namespace

class TestOnboardingEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config;
    InstalledQuorvel quorvel;
    QString token;

    QString confPath() const { return config->filePath(QStringLiteral("quorvel/quorvel.conf")); }

    // Starts the installed program; with a token left under the old plain key, or none.
    bool startQuorvel(bool withToken)
    {
        return quorvel.start(
            {.configDir = config->path(), .token = token, .plainToken = withToken});
    }
    bool waitForLog(const QString& line) { return quorvel.waitForLog(line); }
    void markLog() { quorvel.markLog(); }

    std::optional<quint64> onboardingWindow()
    {
        return waitForWindow(QStringLiteral("^Quorvel$"), 15000, quorvel.pid());
    }
    // What the keyring holds for Quorvel, read as another client would.
    QByteArray keyringToken()
    {
        return run(QStringLiteral("secret-tool"),
                   {"lookup", "account", QLatin1String(StorageManager::credentialAccount)})
            .standardOutput;
    }
    QByteArray settingsFile()
    {
        QFile f(confPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // No node of Quorvel's on the accessibility bus names or describes the token.
    bool tokenOffTheBus()
    {
        for (const AccessibleNode& node : accessibleNodes(quorvel.pid()))
            if (node.name.contains(token) || node.description.contains(token))
                return false;
        return true;
    }

    // What takes the keyboard focus next after the keys, by the name a screen reader hears.
    QString nextFocus(atspi::EventWatch& focus, const QString& keys)
    {
        const qsizetype seen = focus.events().size();
        key(keys);
        QString name;
        waitUntil(
            [&] {
                const QList<atspi::EventWatch::Event> events = focus.events();
                for (qsizetype i = seen; i < events.size() && name.isEmpty(); ++i)
                    if (events.at(i).pid == quorvel.pid() && events.at(i).detail1 == 1)
                        name = events.at(i).source.name();
                return !name.isEmpty();
            },
            5000);
        return name;
    }

private Q_SLOTS:
    void initTestCase() { REQUIRE_DESKTOP_SESSION(); }

    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-onb-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        // A screen reader's session: accessibility is on before Quorvel starts.
        QVERIFY(setAccessibilityEnabled(true));
    }

    void cleanup()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
    }

    // From an empty settings file and an empty keyring to Quorvel in the tray, through the
    // onboarding window's named controls.
    void firstRun()
    {
        QVERIFY(keyringToken().isEmpty());
        QVERIFY(startQuorvel(false));
        const auto window = onboardingWindow();
        QVERIFY(window);
        QCOMPARE(windowGeometry(*window)->size(), QSize(640, 480));
        QVERIFY(clientWindows(quorvel.pid()).contains(*window)); // a task bar entry meanwhile
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"),
                                  QStringLiteral("Welcome to Quorvel")));
        screenshot(QStringLiteral("e2e-onboarding-welcome.png"), *window);

        // A click on Get started, as the user makes it; the button leaves with its screen.
        QVERIFY(activateWindow(*window));
        QVERIFY(clickAccessibleButton(quorvel.pid(), QStringLiteral("Get started"), 10000));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                  QStringLiteral("Paste")));
        // Another program holds the token on the clipboard, with blanks around it.
        auto clipboard = serveClipboard(("  " + token + " \n").toUtf8());
        QVERIFY(clipboard);
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Paste")));
        QVERIFY(waitForLog(QStringLiteral("📋 Pasted from clipboard")));
        const auto field =
            waitForAccessible(quorvel.pid(), QStringLiteral("label"), QStringLiteral("API token"));
        QVERIFY(field);
        QTRY_COMPARE_WITH_TIMEOUT(
            waitForAccessible(quorvel.pid(), QStringLiteral("label"), QStringLiteral("API token"))
                ->description,
            QStringLiteral("Entered, hidden"), 5000);
        QVERIFY(tokenOffTheBus());
        screenshot(QStringLiteral("e2e-onboarding-token.png"), *window);

        // Return presses Continue, the screen's default button, after that click.
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(waitForLog(QStringLiteral("➡️ Advancing to next step...")));
        const QString sample = QStringLiteral("Quick one: moving our sync to Thursday, ok?");
        QVERIFY(activateWindow(*window));
        QVERIFY(focusAccessible(quorvel.pid(), QStringLiteral("text"),
                                QStringLiteral("Writing sample")));
        QVERIFY(typeText(sample));
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Finish setup")));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"),
                                  QStringLiteral("You're all set!")));
        screenshot(QStringLiteral("e2e-onboarding-done.png"), *window);

        // 1.6 s on the closing screen, 0.3 s more: gone, and no task bar entry left.
        QTRY_VERIFY_WITH_TIMEOUT(!windowExists(*window) || !isMapped(*window), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(clientWindows(quorvel.pid()).isEmpty(), 5000);

        QVERIFY2(keyringToken() == token.toUtf8(), "the keyring holds another token");
        QSettings conf(confPath(), QSettings::IniFormat);
        QCOMPARE(conf.value(QLatin1String(StorageManager::examplesKey)).toString(), sample);
        QVERIFY2(!settingsFile().contains(token.toUtf8()), "the token is in the settings file");
        QVERIFY(quorvel.isRunning());
    }

    // The first run with the keyboard alone, as a keyboard or screen reader user goes through
    // it: Tab to each control (each focus announced on the accessibility bus), Space or
    // Return to press it, from the welcome screen to Quorvel in the tray.
    void firstRunFromTheKeyboard()
    {
        QVERIFY(startQuorvel(false));
        atspi::EventWatch focus(QStringLiteral("object:state-changed:focused"));
        const auto window = onboardingWindow();
        QVERIFY(window);
        QVERIFY(waitForActiveWindow(*window));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"),
                                  QStringLiteral("Welcome to Quorvel")));

        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Get started"));
        stillScreenshot(QStringLiteral("e2e-onboarding-focus-welcome"), *window);
        QVERIFY(key(QStringLiteral("space")));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                  QStringLiteral("Paste")));

        // Another program holds the token on the clipboard.
        auto clipboard = serveClipboard(token.toUtf8());
        QVERIFY(clipboard);
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Paste"));
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(waitForLog(QStringLiteral("📋 Pasted from clipboard")));
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Clear"));
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Continue"));
        stillScreenshot(QStringLiteral("e2e-onboarding-focus-continue"), *window);
        QVERIFY(key(QStringLiteral("space")));
        QVERIFY(waitForLog(QStringLiteral("➡️ Advancing to next step...")));

        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Writing sample"));
        const QString sample = QStringLiteral("Typed with the keys alone, then Tab.");
        QVERIFY(typeText(sample));
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Skip for now"));
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Finish setup"));
        stillScreenshot(QStringLiteral("e2e-onboarding-focus-finish"), *window);
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"),
                                  QStringLiteral("You're all set!")));
        QTRY_VERIFY_WITH_TIMEOUT(clientWindows(quorvel.pid()).isEmpty(), 10000);

        QVERIFY2(keyringToken() == token.toUtf8(), "the keyring holds another token");
        QSettings conf(confPath(), QSettings::IniFormat);
        QCOMPARE(conf.value(QLatin1String(StorageManager::examplesKey)).toString(), sample);
    }

    // Closing Settings while the first run is still open leaves the first run on screen;
    // closed too, it comes back as it was with the next start.
    void settingsWhileOnboarding()
    {
        QVERIFY(startQuorvel(false));
        const auto window = onboardingWindow();
        QVERIFY(window);
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Get started")));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                  QStringLiteral("Paste")));

        const RunResult settings = quorvel.again({QStringLiteral("--settings")});
        QVERIFY(settings.finished);
        QCOMPARE(settings.exitCode, 0);
        const auto settingsWindow = waitForWindow(settingsTitle, 10000, quorvel.pid());
        QVERIFY(settingsWindow);
        QVERIFY(requestClose(*settingsWindow));
        QTRY_VERIFY_WITH_TIMEOUT(!isMapped(*settingsWindow), 5000);
        // Well past the 0.1 s after which Quorvel would hide: the first run is still there.
        QVERIFY(!waitUntil([&] { return !isMapped(*window); }, 1500));
        QVERIFY(clientWindows(quorvel.pid()).contains(*window));

        QVERIFY(requestClose(*window));
        QTRY_VERIFY_WITH_TIMEOUT(clientWindows(quorvel.pid()).isEmpty(), 5000);

        const RunResult reopened = quorvel.again({});
        QCOMPARE(reopened.exitCode, 0);
        const auto back = onboardingWindow();
        QVERIFY(back);
        // Where the user left it: the token screen.
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                  QStringLiteral("Paste")));
        QVERIFY(!waitForWindow(settingsTitle, 500, quorvel.pid()));
    }

    // After the popup's Copy, Quorvel itself serves the clipboard from its main thread. Every
    // editable field (the onboarding sample, the settings token and sample) pastes it with
    // Ctrl+V, and the main thread keeps answering throughout: a field that read the
    // clipboard through Qt would wait for that very thread, seconds per read. The answers
    // are printed; what they should stay under is a benchmark's business (bench/README.md).
    void everyFieldPastesQuorvelsOwnCopy()
    {
        RewriteServer server;
        QVERIFY2(server.listen(47631), "the loopback rewrite endpoint could not listen");
        const QString rewrite = QStringLiteral("Copied from the popup");
        server.setScript(RewriteServer::tokenStream(
            {QStringLiteral("Copied "), QStringLiteral("from the popup")}));
        QVERIFY(startQuorvel(false));
        const auto window = onboardingWindow();
        QVERIFY(window);
        {
            auto clipboard = serveClipboard(token.toUtf8());
            QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Get started")));
            QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Paste")));
            QVERIFY(waitForLog(QStringLiteral("📋 Pasted from clipboard")));
            QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Continue")));
            QVERIFY(waitForLog(QStringLiteral("➡️ Advancing to next step...")));
        }
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("text"),
                                  QStringLiteral("Writing sample")));

        // A rewrite through the D-Bus entry, and the popup's Copy.
        QVERIFY(run(QStringLiteral("gdbus"),
                    {"call", "--session", "--dest", "app.quorvel.Quorvel", "--object-path",
                     "/app/quorvel/Quorvel", "--method", "app.quorvel.Quorvel.humanizeSelectedText",
                     "a text to rewrite", ""})
                    .ok());
        QVERIFY(waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        QVERIFY(pressPopupButton(quorvel.pid(), PopupButton::Copy));
        QTRY_VERIFY_WITH_TIMEOUT(clipboardBytes(QStringLiteral("UTF8_STRING")) ==
                                     std::optional<QByteArray>(rewrite.toUtf8()),
                                 10000);
        QStringList answers;
        auto answered = [&answers](const char* after) {
            const qint64 ms = mainThreadAnswerMs();
            answers << QStringLiteral("%1: %2 ms").arg(QLatin1String(after)).arg(ms);
            return ms >= 0;
        };
        QVERIFY2(answered("after Copy"), "the main thread stopped answering after Copy");
        // The popup done with, as the user closes it.
        QVERIFY(pressPopupButton(quorvel.pid(), PopupButton::Close));
        QVERIFY(waitUntil(
            [&] {
                return !waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                          popupButtonName(PopupButton::Close), 0);
            },
            5000));

        // Ctrl+V into a field, then the answer; the field ends up holding the rewrite.
        auto pasteInto = [&](const atspi::Element& field, quint64 into, bool selectAll) {
            QVERIFY(activateWindow(into));
            QVERIFY(field.grabFocus());
            QTRY_VERIFY(field.isFocused());
            if (selectAll)
                QVERIFY(key(QStringLiteral("ctrl+a")));
            QVERIFY(key(QStringLiteral("ctrl+v")));
            QVERIFY2(answered(qPrintable(field.name())), qPrintable(field.name()));
            QTRY_COMPARE_WITH_TIMEOUT(field.text().size(), rewrite.size(), 5000);
        };
        const atspi::Element sample =
            atspi::waitFor(quorvel.pid(), QStringLiteral("Writing sample"));
        QVERIFY(sample);
        pasteInto(sample, *window, false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(sample.text(), rewrite);
        screenshot(QStringLiteral("e2e-onboarding-sample-pasted.png"), *window);

        QCOMPARE(quorvel.again({QStringLiteral("--settings")}).exitCode, 0);
        const auto settings = waitForWindow(settingsTitle, 10000, quorvel.pid());
        QVERIFY(settings);
        QVERIFY(answered("Settings shown"));
        pasteInto(atspi::waitFor(quorvel.pid(), QStringLiteral("API token"),
                                 QStringLiteral("password text")),
                  *settings, true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(atspi::waitFor(quorvel.pid(), QStringLiteral("Add sample"),
                               QStringLiteral("push button"))
                    .doAction());
        const atspi::Element settingsSample =
            atspi::waitFor(quorvel.pid(), QStringLiteral("Writing sample 1"));
        QVERIFY(settingsSample);
        pasteInto(settingsSample, *settings, false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(settingsSample.text(), rewrite);
        qInfo("main thread answers: %s", qPrintable(answers.join(QStringLiteral(", "))));
    }

    // A desktop without a tray: the one line, and a notification that Quorvel runs, whose
    // action opens Settings, which offers Quit there; a second start opens Settings; the
    // desktop entry's actions; a tray started later gets the icon (and Settings leaves
    // quitting to its menu); --quit ends Quorvel with status 0.
    void withoutATray()
    {
        QVERIFY2(NotificationServer::isInstalled(), "dunst is missing (scripts/deps.sh test)");
        NotificationServer notifications;
        QVERIFY(notifications.start());
        QVERIFY(startQuorvel(true));
        QVERIFY(waitForLog(TrayPresence::noTrayLine()));
        QVERIFY(trayIcons().isEmpty());
        QVERIFY2(notifications.waitForDisplayed(1), "no notification says that Quorvel runs");
        screenshot(QStringLiteral("e2e-no-tray-notification.png"));
        QVERIFY(notifications.invokeDefault());
        const auto fromNotification = waitForWindow(settingsTitle, 10000, quorvel.pid());
        QVERIFY2(fromNotification, "the notification's action did not open Settings");
        QVERIFY(notifications.closeAll());
        const QList<NotificationServer::Shown> said = notifications.history();
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first().summary, QStringLiteral("Quorvel is running"));
        QCOMPARE(said.first().body, QStringLiteral("Select text and press Ctrl+Alt+H. Start "
                                                   "Quorvel again to open its settings."));
        QVERIFY2(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                   QStringLiteral("Quit Quorvel")),
                 "Settings offers no Quit where no tray menu does");
        screenshot(QStringLiteral("e2e-no-tray-settings.png"), *fromNotification);
        QVERIFY(requestClose(*fromNotification));
        QTRY_VERIFY_WITH_TIMEOUT(clientWindows(quorvel.pid()).isEmpty(), 5000);

        const RunResult second = quorvel.again({});
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.standardOutput.trimmed(),
                 QByteArray("Quorvel is already running in this session: its window is shown."));
        const auto settings = waitForWindow(settingsTitle, 10000, quorvel.pid());
        QVERIFY(settings);
        QVERIFY(requestClose(*settings));
        QTRY_VERIFY_WITH_TIMEOUT(clientWindows(quorvel.pid()).isEmpty(), 5000);

        // The installed desktop entry, valid, with its two actions.
        const QString entry = QStringLiteral(
            QUORVEL_BINARY_DIR "/stage/share/applications/app.quorvel.Quorvel.desktop");
        const RunResult valid = run(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY2(valid.ok(), valid.standardOutput.constData());
        const QMap<QString, QString> desktop = desktopEntry(entry);
        QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Actions")),
                 QStringLiteral("settings;quit;"));
        QCOMPARE(desktop.value(QStringLiteral("Desktop Action settings/Name")),
                 QStringLiteral("Settings"));
        QCOMPARE(desktop.value(QStringLiteral("Desktop Action quit/Name")),
                 QStringLiteral("Quit Quorvel"));
        // The actions as a launcher runs them: the installed program with the entry's options.
        auto actionArguments = [&](const char* action) {
            const QStringList exec =
                desktop.value(QStringLiteral("Desktop Action %1/Exec").arg(QLatin1String(action)))
                    .split(QLatin1Char(' '));
            return exec.mid(1);
        };
        QCOMPARE(actionArguments("settings"), QStringList{"--settings"});
        QCOMPARE(actionArguments("quit"), QStringList{"--quit"});

        markLog();
        const RunResult settingsAction = quorvel.again(actionArguments("settings"));
        QCOMPARE(settingsAction.exitCode, 0);
        QVERIFY(waitForLog(QStringLiteral("🔧 [Service] Action: settings")));
        QVERIFY(waitForWindow(settingsTitle, 10000, quorvel.pid()));

        // A tray host started after Quorvel: the icon appears in it.
        ChildProcess trayer;
        QVERIFY(trayer.start(QStringLiteral("trayer"),
                             {"--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "24", "--SetDockType", "true"}));
        QVERIFY(
            waitForLog(QStringLiteral("✅ [Tray] A tray host is running: the icon is in the tray")));
        QTRY_COMPARE_WITH_TIMEOUT(trayIcons().size(), 1, 10000);
        screenshot(QStringLiteral("e2e-tray-icon.png"));
        // The open Settings now leaves quitting to the tray menu.
        QVERIFY2(waitUntil(
                     [&] {
                         return !waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                                   QStringLiteral("Quit Quorvel"), 0);
                     },
                     5000),
                 "Settings still offers Quit beside a tray menu");
        // One notification in all: a tray coming says nothing.
        QCOMPARE(notifications.displayed(), 0);
        QCOMPARE(notifications.history().size(), 1);

        const RunResult quit = quorvel.again(actionArguments("quit"));
        QCOMPARE(quit.exitCode, 0);
        QVERIFY(quorvel.process().waitForFinished(10000));
        QCOMPARE(quorvel.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(quorvel.process().exitCode(), 0);
        const RunResult quitAgain = quorvel.again({QStringLiteral("--quit")});
        QCOMPARE(quitAgain.exitCode, 0);
        QCOMPARE(quitAgain.standardOutput.trimmed(), QByteArray("Quorvel is not running."));
    }
};

QTEST_MAIN(TestOnboardingEndToEnd)
#include "tst_onboarding_e2e.moc"
