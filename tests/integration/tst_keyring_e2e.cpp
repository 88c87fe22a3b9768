// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program and the token's way into the keyring, in the private desktop
// session: no Secret Service on the session bus, and the session's GNOME Keyring
// locked, its unlock prompt dismissed by the user. Onboarding and Settings say why the token
// was not stored, nothing shows it as accepted, the next start still asks; a token typed in
// Settings reaches the keyring in one write, with one unlock prompt at most; one the keyring
// refuses after Settings has closed is told by a real notification server. Driven over the
// accessibility bus by the controls' names; the Secret Service calls counted on the bus.

#include "store/StorageManager.h"
#include "support/AtspiClient.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/KeyringSession.h"
#include "support/NotificationServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

const QString notStored = QStringLiteral("Quorvel could not store the token in the keyring: ");

// The Secret Service calls that store an item or show a prompt, as the bus carries them.
class SecretServiceCalls {
public:
    bool start()
    {
        if (!m_monitor.start(QStringLiteral("dbus-monitor"),
                             {QStringLiteral("--session"),
                              QStringLiteral("type='method_call',interface='org.freedesktop."
                                             "Secret.Collection',member='CreateItem'"),
                              QStringLiteral("type='method_call',interface='org.freedesktop."
                                             "Secret.Prompt',member='Prompt'")}))
            return false;
        // Once it is a monitor, it has given up the name the bus gave it.
        return m_monitor.waitForOutput(QStringLiteral("member=NameLost"), 10000);
    }
    int writes() const { return count("member=CreateItem\n"); }
    int prompts() const { return count("member=Prompt\n"); }

private:
    // Each call is one header line that ends with its member.
    int count(const char* member) const { return int(m_monitor.standardOutput().count(member)); }
    ChildProcess m_monitor;
};

} // namespace

class TestKeyringEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config;
    InstalledQuorvel quorvel;
    QString token;
    QMap<QString, QString> extraEnvironment; // of every start, for a bus of the test's own

    bool startQuorvel()
    {
        return quorvel.start({.configDir = config->path(),
                              .token = token,
                              .plainToken = false,
                              .environment = extraEnvironment});
    }
    void stopQuorvel()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
    }
    bool openSettings() { return quorvel.again({QStringLiteral("--settings")}).ok(); }
    std::optional<quint64> onboardingWindow()
    {
        return waitForWindow(QStringLiteral("^Quorvel$"), 15000, quorvel.pid());
    }
    std::optional<quint64> settingsWindow()
    {
        return waitForWindow(QStringLiteral("^Quorvel — Settings$"), 15000, quorvel.pid());
    }
    // What the keyring holds for Quorvel, read as another client would.
    QByteArray keyringToken()
    {
        return run(QStringLiteral("secret-tool"),
                   {"lookup", "account", QLatin1String(StorageManager::credentialAccount)})
            .standardOutput;
    }
    // The token screen, the token pasted from another program's clipboard, Continue pressed.
    void pasteAndContinue()
    {
        auto clipboard = serveClipboard(token.toUtf8());
        QVERIFY(clipboard);
        QVERIFY2(pressAccessibleButton(quorvel.pid(), QStringLiteral("Get started"), 10000),
                 "no Get started on the bus");
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Paste")));
        QVERIFY(quorvel.waitForLog(QStringLiteral("📋 Pasted from clipboard"), 10000));
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Continue")));
    }
    QString tokenFieldState()
    {
        const auto field =
            waitForAccessible(quorvel.pid(), QStringLiteral("label"), QStringLiteral("API token"));
        return field ? field->description : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(!keyringPassword().isEmpty(), "the session keeps no keyring password for tests");
    }

    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-ring-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        extraEnvironment.clear();
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        QVERIFY(setAccessibilityEnabled(true));
    }

    void cleanup()
    {
        stopQuorvel();
        QVERIFY2(ensureUnlocked(), "the keyring stays locked after the test");
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
    }

    // No Secret Service on Quorvel's session bus: the token screen says why and shows nothing
    // as accepted, Settings says it under the field, and the next start asks again.
    void withoutASecretService()
    {
        // libsecret looks for the Secret Service under this name instead: nobody owns it, and
        // the bus has nothing to start for it.
        extraEnvironment = {{QStringLiteral("SECRET_SERVICE_BUS_NAME"),
                             QStringLiteral("org.freedesktop.secrets.absent")}};
        QVERIFY(startQuorvel());
        const auto window = onboardingWindow();
        QVERIFY2(window, "no onboarding without a keyring");
        pasteAndContinue();
        if (QTest::currentTestFailed())
            return;
        const QString line = notStored + QStringLiteral("no keyring is running.");
        QVERIFY2(waitForAccessible(quorvel.pid(), QStringLiteral("label"), line, 10000),
                 "the token screen does not say why");
        QCOMPARE(tokenFieldState(), QStringLiteral("Entered, hidden"));
        screenshot(QStringLiteral("e2e-keyring-none-onboarding.png"), *window);
        // Still on the token screen well after an accepted token would have moved on.
        QVERIFY(!quorvel.waitForLog(QStringLiteral("➡️ Advancing to next step..."), 1500));
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("push button"),
                                  QStringLiteral("Try again")));

        // Settings says the same, under the token field.
        QVERIFY(openSettings());
        const auto settings = settingsWindow();
        QVERIFY(settings);
        QVERIFY2(waitForAccessible(quorvel.pid(), QStringLiteral("label"), line),
                 "Settings does not say why");
        QVERIFY(atspi::waitFor(quorvel.pid(), QStringLiteral("Try again"),
                               QStringLiteral("push button")));
        screenshot(QStringLiteral("e2e-keyring-none-settings.png"), *settings);

        // The next start asks again: the token lived in memory only.
        stopQuorvel();
        QVERIFY(startQuorvel());
        QVERIFY(onboardingWindow());
        QVERIFY(waitForAccessible(quorvel.pid(), QStringLiteral("label"),
                                  QStringLiteral("Welcome to Quorvel")));
    }

    // The keyring locked, and the user dismisses its unlock prompt: the token screen says why;
    // Try again asks once more, and once unlocked the token is accepted and stored.
    void lockedKeyringPromptDismissed()
    {
        QVERIFY(lockDefaultCollection());
        QVERIFY(startQuorvel());
        const auto window = onboardingWindow();
        QVERIFY(window);
        pasteAndContinue();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(answerUnlockPrompt(false));
        const QString line = notStored + QStringLiteral("it stayed locked.");
        QVERIFY2(waitForAccessible(quorvel.pid(), QStringLiteral("label"), line, 10000),
                 "the token screen does not say why");
        QCOMPARE(tokenFieldState(), QStringLiteral("Entered, hidden"));
        QVERIFY(keyringToken().isEmpty());
        screenshot(QStringLiteral("e2e-keyring-locked-onboarding.png"), *window);

        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Try again")));
        QVERIFY(answerUnlockPrompt(true));
        QTRY_COMPARE_WITH_TIMEOUT(tokenFieldState(), QStringLiteral("Accepted"), 10000);
        QVERIFY(quorvel.waitForLog(QStringLiteral("➡️ Advancing to next step..."), 10000));
        QVERIFY2(keyringToken() == token.toUtf8(), "the keyring holds another token");
    }

    // A 40-character token typed into Settings: one write once typing pauses (two at most, on
    // a machine slow enough to pause mid-token), and with a locked keyring one unlock prompt,
    // whose dismissal Settings reports under the field.
    void tokenTypedInSettings_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("keyring unlocked") << false;
        QTest::newRow("keyring locked, the prompt dismissed") << true;
    }
    void tokenTypedInSettings()
    {
        QFETCH(bool, locked);
        token = QStringLiteral("sk-");
        while (token.size() < 40)
            token += QString::number(QRandomGenerator::global()->generate64(), 36);
        token.truncate(40);
        QCOMPARE(token.size(), 40);
        if (locked)
            QVERIFY(lockDefaultCollection());
        QVERIFY(startQuorvel());
        QVERIFY(onboardingWindow()); // no token yet
        QVERIFY(openSettings());
        const auto window = settingsWindow();
        QVERIFY(window);
        SecretServiceCalls calls;
        QVERIFY(calls.start());

        QVERIFY(activateWindow(*window));
        const atspi::Element field = atspi::waitFor(quorvel.pid(), QStringLiteral("API token"));
        QVERIFY(field);
        QVERIFY(field.grabFocus());
        QTRY_VERIFY(field.isFocused());
        QVERIFY(typeText(token));
        QTRY_COMPARE_WITH_TIMEOUT(field.text().size(), token.size(), 5000);

        if (!locked) {
            QTRY_VERIFY2_WITH_TIMEOUT(keyringToken() == token.toUtf8(), "not in the keyring",
                                      10000);
            // Well past the pause: nothing more is written.
            QVERIFY(!waitUntil([&] { return calls.writes() > 2; }, 2000));
            QVERIFY2(calls.writes() >= 1 && calls.writes() <= 2,
                     qPrintable(QString::number(calls.writes())));
            QCOMPARE(calls.prompts(), 0);
            qInfo("typed token: %d Secret Service writes", calls.writes());
            return;
        }

        QVERIFY(answerUnlockPrompt(false));
        const QString line = notStored + QStringLiteral("it stayed locked.");
        QVERIFY2(waitForAccessible(quorvel.pid(), QStringLiteral("label"), line, 10000),
                 "Settings does not say why");
        screenshot(QStringLiteral("e2e-keyring-locked-settings.png"), *window);
        // No second prompt for the same token, not on a pause nor on the focus moving.
        QVERIFY(activateWindow(*window));
        QVERIFY(key(QStringLiteral("Tab")));
        QVERIFY(!waitForWindow(QStringLiteral("^gcr-prompter$"), 2500));
        QCOMPARE(calls.prompts(), 1);
        QCOMPARE(calls.writes(), 0);
        QVERIFY(keyringToken().isEmpty());

        // Try again, unlocked this time: stored, and the line goes.
        QVERIFY(atspi::waitFor(quorvel.pid(), QStringLiteral("Try again"),
                               QStringLiteral("push button"))
                    .doAction());
        QVERIFY(answerUnlockPrompt(true));
        QTRY_VERIFY2_WITH_TIMEOUT(keyringToken() == token.toUtf8(), "not in the keyring", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !waitForAccessible(quorvel.pid(), QStringLiteral("label"), line, 200), 5000);
        QCOMPARE(calls.prompts(), 2);
        QCOMPARE(calls.writes(), 1);
    }

    // A token edited in Settings, and Settings closed before the locked keyring's prompt was
    // answered: dismissed, the refusal has no window to show it in, so a notification says it;
    // its action opens Settings, where the line and Try again are.
    void tokenRefusedAfterSettingsClosed()
    {
        QVERIFY2(NotificationServer::isInstalled(), "dunst is missing (scripts/deps.sh test)");
        NotificationServer notifications;
        QVERIFY(notifications.start());
        // A token from before, left under the old plain key: the start moves it into the
        // keyring, and the start settles with the notification that Quorvel runs.
        QDir().mkpath(config->filePath(QStringLiteral("quorvel")));
        QSettings(config->filePath(QStringLiteral("quorvel/quorvel.conf")), QSettings::IniFormat)
            .setValue(QLatin1String(StorageManager::legacyApiKeyKey), token);
        QVERIFY(startQuorvel());
        QTRY_VERIFY2_WITH_TIMEOUT(keyringToken() == token.toUtf8(), "not in the keyring", 10000);
        QVERIFY(notifications.waitForDisplayed(1));
        QVERIFY(notifications.closeAll());

        QVERIFY(lockDefaultCollection());
        QVERIFY(openSettings());
        const auto window = settingsWindow();
        QVERIFY(window);
        QVERIFY(activateWindow(*window));
        const atspi::Element field = atspi::waitFor(quorvel.pid(), QStringLiteral("API token"));
        QVERIFY(field);
        QVERIFY(field.grabFocus());
        QTRY_VERIFY(field.isFocused());
        QVERIFY(typeText(QStringLiteral("x")));
        QVERIFY(pressAccessibleButton(quorvel.pid(), QStringLiteral("Done")));
        QTRY_VERIFY_WITH_TIMEOUT(!isMapped(*window), 5000);
        QVERIFY(answerUnlockPrompt(false));

        const QString line = notStored + QStringLiteral("it stayed locked.");
        QVERIFY(quorvel.waitForLog(QStringLiteral("❌ [StorageManager] ") + line, 10000));
        QVERIFY2(notifications.waitForDisplayed(1), "no notification tells the refusal");
        screenshot(QStringLiteral("e2e-keyring-refused-notification.png"));
        QVERIFY(notifications.invokeDefault());
        QVERIFY2(settingsWindow(), "the notification's action did not open Settings");
        QVERIFY2(waitForAccessible(quorvel.pid(), QStringLiteral("label"), line),
                 "Settings does not say why");
        QVERIFY(atspi::waitFor(quorvel.pid(), QStringLiteral("Try again"),
                               QStringLiteral("push button")));
        QVERIFY(notifications.closeAll());
        const QList<NotificationServer::Shown> said = notifications.history();
        QCOMPARE(said.size(), 2);
        QCOMPARE(said.first().summary, line);
        QCOMPARE(said.first().body, QStringLiteral("Quorvel uses the token until it quits. "
                                                   "“Try again” in its settings stores it in "
                                                   "the keyring."));
    }
};

QTEST_MAIN(TestKeyringEndToEnd)
#include "tst_keyring_e2e.moc"
