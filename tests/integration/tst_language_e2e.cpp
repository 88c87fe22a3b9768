// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program in the user's language: started with LANGUAGE=de, every window and
// state (each first-run step, the tray menu, Settings, the update alert, the popup done and
// failed) read back over the accessibility bus in German and saved as screenshots; and with
// the right-to-left test translation (LANGUAGE=he, from the user's own data folder, as a
// translator would try one), the windows mirrored.

#include "store/StorageManager.h"
#include "support/AtspiClient.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/PseudoRtl.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"
#include "support/TrayHost.h"
#include "support/TrayMenu.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

// The port the test build's API base points at.
constexpr quint16 apiPort = 47631;

QByteArray release(const QString& version)
{
    return QStringLiteral(R"({"success":true,"data":{"current_version":"%1",)"
                          R"("download_url":"https://quorvel.app/download/%1",)"
                          R"("release_notes":"Ruhigeres Symbol; schnellere Fenster.",)"
                          R"("force_update":false,"minimum_supported_version":"0.1.0"}})")
        .arg(version)
        .toUtf8();
}

RunResult handOver(const QString& text)
{
    return run(QStringLiteral("gdbus"), {"call", "--session", "--dest", "app.quorvel.Quorvel",
                                         "--object-path", "/app/quorvel/Quorvel", "--method",
                                         "app.quorvel.Quorvel.humanizeSelectedText", text, ""});
}

} // namespace

class TestLanguageEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    TrayHost tray;
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<QTemporaryDir> data;
    QString token;
    InstalledQuorvel quorvel;

    qint64 pid() const { return quorvel.pid(); }

    // The installed program in `language`, with a token in its settings or none.
    bool startQuorvel(const QString& language, bool withToken)
    {
        return quorvel.start({
            .configDir = config->path(),
            .token = token, // typed in the first run where it is not in the settings
            .plainToken = withToken,
            // Checked a minute ago: no check of its own at launch.
            .settings = {{QLatin1String(StorageManager::lastVersionCheckKey),
                          QDateTime::currentDateTimeUtc().addSecs(-60)}},
            .busAlwaysOn = true,
            .environment = {{QStringLiteral("XDG_DATA_HOME"), data->path()},
                            {QStringLiteral("LANGUAGE"), language}},
        });
    }

    bool shows(const QString& role, const QString& name, int timeoutMs = 10000)
    {
        return waitForAccessible(pid(), role, name, timeoutMs).has_value();
    }

    // Where the control of that name is on the screen.
    std::optional<QRect> extentsOf(const QString& name, const QString& role = QString())
    {
        const atspi::Element element = atspi::waitFor(pid(), name, role);
        return element ? element.screenExtents() : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback endpoint could not listen");
    }

    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        data = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-lang-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("0.0.1"))));
        server.setScript(RewriteServer::tokenStream({"Kurz", " gesagt:", " passt."}));
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        QVERIFY(setAccessibilityEnabled(true));
    }

    void cleanup()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(), "the program's output carries the token");
        tray.stop();
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
        data.reset();
    }

    // The first run, every step in German, to its end.
    void firstRunInGerman()
    {
        QVERIFY(startQuorvel(QStringLiteral("de"), false));
        const auto window = waitForWindow(QStringLiteral("^Quorvel$"), 15000, pid());
        QVERIFY(window);
        QVERIFY(shows(QStringLiteral("label"), QStringLiteral("Willkommen bei Quorvel")));
        // The shortcut as the German desktop writes it: Qt's own translation of the key names.
        QVERIFY(shows(QStringLiteral("label"),
                      QStringLiteral("Ihr persönlicher Schreibstil – mit Turbo.\nText markieren, "
                                     "Strg+Alt+H drücken – fertig.")));
        QVERIFY(
            atspi::waitFor(pid(), QStringLiteral("Fortschritt der Einrichtung, Schritt 1 von 3")));
        stillScreenshot(QStringLiteral("de-onboarding-welcome.png"), *window);

        QVERIFY(pressAccessibleButton(pid(), QStringLiteral("Los geht’s")));
        QVERIFY(shows(QStringLiteral("label"), QStringLiteral("Fügen Sie Ihr API-Token ein")));
        stillScreenshot(QStringLiteral("de-onboarding-token-empty.png"), *window);
        auto clipboard = serveClipboard(token.toUtf8());
        QVERIFY(clipboard);
        QVERIFY(pressAccessibleButton(pid(), QStringLiteral("Einfügen")));
        QTRY_COMPARE_WITH_TIMEOUT(
            waitForAccessible(pid(), QStringLiteral("label"), QStringLiteral("API-Token"))
                ->description,
            QStringLiteral("Eingegeben, verborgen"), 5000);
        stillScreenshot(QStringLiteral("de-onboarding-token.png"), *window);

        QVERIFY(pressAccessibleButton(pid(), QStringLiteral("Weiter")));
        QVERIFY(shows(QStringLiteral("label"), QStringLiteral("Eine Schreibprobe hinzufügen")));
        QVERIFY(
            atspi::waitFor(pid(), QStringLiteral("Fortschritt der Einrichtung, Schritt 3 von 3")));
        stillScreenshot(QStringLiteral("de-onboarding-sample.png"), *window);

        QVERIFY(pressAccessibleButton(pid(), QStringLiteral("Vorerst überspringen")));
        QVERIFY(shows(QStringLiteral("label"), QStringLiteral("Alles bereit!")));
        QVERIFY(shows(QStringLiteral("label"),
                      QStringLiteral("Drücken Sie überall Strg+Alt+H, um markierten Text "
                                     "umzuschreiben.")));
        stillScreenshot(QStringLiteral("de-onboarding-done.png"), *window);
        QTRY_VERIFY_WITH_TIMEOUT(!windowExists(*window) || !isMapped(*window), 10000);
        // Its record stays English.
        QVERIFY(quorvel.output().contains("➡️ Advancing to next step..."));
    }

    // The tray menu, Settings and the update alert in German.
    void trayMenuSettingsAndAlertInGerman()
    {
        QVERIFY(tray.start());
        QVERIFY(startQuorvel(QStringLiteral("de"), true));
        const atspi::Element menu = openTrayMenu(tray, pid());
        QVERIFY2(menu, "the tray menu did not open");
        QCOMPARE(
            trayMenuEntries(menu),
            (QStringList{QStringLiteral("In meinem Stil umschreiben  Strg+Alt+H"),
                         QStringLiteral("Nach Aktualisierungen suchen …"),
                         QStringLiteral("Einstellungen …"), QStringLiteral("Quorvel beenden")}));
        QVERIFY(!screenshot(QStringLiteral("de-tray-menu.png")).isEmpty());
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!menu.isShowing(), 5000);

        QVERIFY(chooseFromTrayMenu(tray, pid(), QStringLiteral("Einstellungen …")));
        const auto settings =
            waitForWindow(QStringLiteral("^Quorvel – Einstellungen$"), 10000, pid());
        QVERIFY2(settings, "no settings window of that title");
        for (const QString& name :
             {QStringLiteral("Schreibprobe hinzufügen"), QStringLiteral("Fertig"),
              QStringLiteral("Nach Aktualisierungen suchen"), QStringLiteral("Ändern …"),
              QStringLiteral("Token einfügen")})
            QVERIFY2(shows(QStringLiteral("push button"), name), qPrintable(name));
        QVERIFY(shows(QStringLiteral("label"),
                      QStringLiteral("Änderungen werden automatisch gespeichert")));
        // Below the fold: found on the bus, where it need not show.
        QVERIFY(atspi::waitFor(pid(), QStringLiteral("Automatisch nach Aktualisierungen suchen"),
                               QStringLiteral("check box")));
        stillScreenshot(QStringLiteral("de-settings.png"), *settings);

        // A sample, the update check by hand, and the alert it brings.
        QVERIFY(pressAccessibleButton(pid(), QStringLiteral("Schreibprobe hinzufügen")));
        QVERIFY(shows(QStringLiteral("text"), QStringLiteral("Schreibprobe 1")));
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("99.0"))));
        QVERIFY(pressAccessibleButton(pid(), QStringLiteral("Nach Aktualisierungen suchen")));
        const auto alert = waitForWindow(QStringLiteral("^Quorvel$"), 10000, pid());
        QVERIFY2(alert, "no update alert");
        for (const QString& name : {QStringLiteral("Herunterladen"), QStringLiteral("Später"),
                                    QStringLiteral("Diese Version überspringen")})
            QVERIFY2(atspi::waitFor(pid(), name, QStringLiteral("push button")), qPrintable(name));
        QVERIFY(shows(QStringLiteral("label"), QStringLiteral("Aktualisierung verfügbar")));
        stillScreenshot(QStringLiteral("de-update-alert.png"), *alert);
        QVERIFY(atspi::waitFor(pid(), QStringLiteral("Später"), QStringLiteral("push button"))
                    .doAction());
        QTRY_VERIFY_WITH_TIMEOUT(!windowExists(*alert) || !isMapped(*alert), 5000);

        QVERIFY(shows(QStringLiteral("label"), QStringLiteral("Aktualisierung verfügbar: v99.0")));
        QVERIFY(shows(QStringLiteral("push button"), QStringLiteral("Herunterladen")));
        stillScreenshot(QStringLiteral("de-settings-update.png"), *settings);

        // The menu says it too.
        const atspi::Element updated = openTrayMenu(tray, pid());
        QVERIFY(updated);
        QVERIFY(trayMenuEntries(updated).contains(QStringLiteral("Aktualisierung verfügbar!")));
        QVERIFY(!screenshot(QStringLiteral("de-tray-menu-update.png")).isEmpty());
        QVERIFY(key(QStringLiteral("Escape")));

        // The tones, with one of the user's own added, which the page scrolls to.
        QVERIFY(atspi::waitFor(pid(), QStringLiteral("Herzlich anzeigen"),
                               QStringLiteral("check box")));
        QVERIFY(atspi::waitFor(pid(), QStringLiteral("Natürlich nach unten verschieben"),
                               QStringLiteral("push button")));
        QVERIFY(atspi::waitFor(pid(), QStringLiteral("Tonfall hinzufügen"),
                               QStringLiteral("push button"))
                    .doAction());
        QVERIFY(shows(QStringLiteral("text"), QStringLiteral("Name von Tonfall 6")));
        QVERIFY(shows(QStringLiteral("push button"), QStringLiteral("Tonfall 6 entfernen")));
        stillScreenshot(QStringLiteral("de-settings-tones.png"), *settings);
    }

    // The popup in German: a rewrite that came in, and one the server refused.
    void popupInGerman()
    {
        QVERIFY(startQuorvel(QStringLiteral("de"), true));
        QVERIFY(handOver(QStringLiteral("Kurz gesagt: das passt so.")).exitCode == 0);
        const auto window = waitForPopup(pid());
        QVERIFY(window);
        QVERIFY(quorvel.waitForLog(
            QStringLiteral("✅ [StreamDelegate] Stream completed successfully"), 10000));
        for (const QString& name : {QStringLiteral("Wiederholen"), QStringLiteral("Kopieren"),
                                    QStringLiteral("Ersetzen"), QStringLiteral("Schließen")})
            QVERIFY2(atspi::waitFor(pid(), name, QStringLiteral("push button")), qPrintable(name));
        for (const QString& tone :
             {QStringLiteral("Natürlich"), QStringLiteral("Locker"), QStringLiteral("Sachlich"),
              QStringLiteral("Prägnant"), QStringLiteral("Herzlich")})
            QVERIFY2(atspi::waitFor(pid(), tone), qPrintable(tone));
        stillScreenshot(QStringLiteral("de-popup-done.png"), *window);
        // All five tones fit the row in German too: the last one ends inside the popup.
        const auto last = extentsOf(QStringLiteral("Herzlich"));
        const auto frame = windowGeometry(*window);
        QVERIFY(last && frame);
        QVERIFY2(last->right() < frame->right(), "the tone row does not hold the German tones");

        server.setScript(RewriteServer::wholeBodyError(QStringLiteral("invalid_request_error"),
                                                       QStringLiteral("Invalid API key provided")));
        QVERIFY(atspi::waitFor(pid(), QStringLiteral("Wiederholen"), QStringLiteral("push button"))
                    .doAction());
        // The Stylized box reads out the error, as the server's refusal is worded for the user.
        const QString refused = QStringLiteral(
            "Ungültiger API-Schlüssel. Bitte prüfen Sie Ihr Token in den Einstellungen.");
        QVERIFY2(waitUntil(
                     [&] {
                         for (const AccessibleNode& node : accessibleNodes(pid()))
                             if (node.description == QLatin1String("Umgeschrieben") &&
                                 node.name.contains(refused))
                                 return true;
                         return false;
                     },
                     10000),
                 "the Stylized box does not read out the German error");
        stillScreenshot(QStringLiteral("de-popup-error.png"), *window);

        // The command line in German too: its help, and the running Quorvel's answer to an
        // undo with nothing to undo.
        const RunResult help = quorvel.again({QStringLiteral("--help")});
        QVERIFY(help.ok());
        QVERIFY2(help.standardOutput.startsWith("Aufruf: quorvel"), help.standardOutput);
        const RunResult undo = quorvel.again({QStringLiteral("--undo")}, 20000);
        QVERIFY(undo.finished);
        QCOMPARE(undo.exitCode, 1);
        QCOMPARE(QString::fromUtf8(undo.standardError).trimmed(),
                 QStringLiteral("quorvel: Nichts wurde rückgängig gemacht: Nur das letzte "
                                "Ersetzen lässt sich rückgängig machen, und nur eine Minute "
                                "lang."));
    }

    // With the right-to-left test translation in the user's own data folder, as a translator
    // tries one: Settings and the popup mirrored.
    void rightToLeft()
    {
        installRightToLeft();
        QVERIFY(startQuorvel(QStringLiteral("he"), true));

        // Settings, from a second start: Done at the left end of its footer.
        QVERIFY(quorvel.again({QStringLiteral("--settings")}).finished);
        const auto settings =
            waitForWindow(QStringLiteral("^") + pseudoHebrew(QStringLiteral("Quorvel — Settings")) +
                              QStringLiteral("$"),
                          10000, pid());
        QVERIFY2(settings, "no settings window with the translated title");
        const auto box = windowGeometry(*settings);
        const auto done =
            extentsOf(pseudoHebrew(QStringLiteral("Done")), QStringLiteral("push button"));
        QVERIFY(box && done);
        QVERIFY2(done->center().x() < box->center().x(), "Done is not on the left");
        stillScreenshot(QStringLiteral("rtl-settings.png"), *settings);

        // A tone of the user's own: its move buttons at the right of its fields, its remove
        // button at the left.
        QVERIFY(pressAccessibleButton(pid(), pseudoHebrew(QStringLiteral("Add tone"))));
        const QString own = pseudoHebrew(QStringLiteral("tone %1")).arg(6);
        const auto name = extentsOf(pseudoHebrew(QStringLiteral("Name of tone %1")).arg(6),
                                    QStringLiteral("text"));
        const auto moveUp = extentsOf(pseudoHebrew(QStringLiteral("Move %1 up")).arg(own),
                                      QStringLiteral("push button"));
        const auto remove = extentsOf(pseudoHebrew(QStringLiteral("Remove %1")).arg(own),
                                      QStringLiteral("push button"));
        QVERIFY(name && moveUp && remove);
        QVERIFY2(moveUp->left() > name->right() && remove->right() < name->left(),
                 "the tone's row is not mirrored");
        stillScreenshot(QStringLiteral("rtl-settings-tones.png"), *settings);

        // The popup: Retry at the right end of its footer, Replace at the left.
        QVERIFY(handOver(QStringLiteral("Kurz gesagt: das passt so.")).exitCode == 0);
        const auto window = waitForPopup(pid());
        QVERIFY(window);
        QVERIFY(quorvel.waitForLog(
            QStringLiteral("✅ [StreamDelegate] Stream completed successfully"), 10000));
        const auto retry =
            extentsOf(pseudoHebrew(QStringLiteral("Retry")), QStringLiteral("push button"));
        const auto replace =
            extentsOf(pseudoHebrew(QStringLiteral("Replace")), QStringLiteral("push button"));
        QVERIFY(retry && replace);
        QVERIFY2(retry->x() > replace->x(), "the popup's footer is not mirrored");
        stillScreenshot(QStringLiteral("rtl-popup-done.png"), *window);
    }

    // The first run right to left: the main button at the left, the steps counted there too.
    void rightToLeftFirstRun()
    {
        installRightToLeft();
        QVERIFY(startQuorvel(QStringLiteral("he"), false));
        const auto window = waitForWindow(QStringLiteral("^Quorvel$"), 15000, pid());
        QVERIFY(window);
        const auto frame = windowGeometry(*window);
        const auto start =
            extentsOf(pseudoHebrew(QStringLiteral("Get started")), QStringLiteral("push button"));
        QVERIFY(frame && start);
        QVERIFY2(start->center().x() < frame->center().x(), "the main button is not on the left");
        stillScreenshot(QStringLiteral("rtl-onboarding-welcome.png"), *window);
        QVERIFY(pressAccessibleButton(pid(), pseudoHebrew(QStringLiteral("Get started"))));
        QVERIFY(shows(QStringLiteral("push button"), pseudoHebrew(QStringLiteral("Paste"))));
        stillScreenshot(QStringLiteral("rtl-onboarding-token.png"), *window);
    }

private:
    void installRightToLeft()
    {
        const QString folder = data->filePath(QStringLiteral("quorvel/translations"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(QUORVEL_RTL_TRANSLATION),
                            folder + QStringLiteral("/quorvel_he.qm")));
    }
};

QTEST_MAIN(TestLanguageEndToEnd)
#include "tst_language_e2e.moc"
