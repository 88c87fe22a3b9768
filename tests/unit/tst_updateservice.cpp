// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The update service's logic against the fakes: the version arithmetic, when a check is due,
// the reply's decoding, and every way a check can end, on the virtual-clock main queue.

#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/ScriptedTransport.h"
#include "update/UpdateService.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::ScriptedTransport;

namespace {

const QByteArray newerRelease =
    R"({"success":true,"data":{"current_version":"0.2.0",)"
    R"("download_url":"https://quorvel.app/download","release_notes":"Faster popups.",)"
    R"("force_update":false,"minimum_supported_version":"0.1.0"},"error":null})";
const QByteArray sameRelease =
    R"({"success":true,"data":{"current_version":"0.1.0",)"
    R"("download_url":"https://quorvel.app/download","release_notes":"",)"
    R"("force_update":false,"minimum_supported_version":"0.1.0"}})";

platform::BundleInfo bundleWithVersion(const QVariant& version)
{
    platform::BundleInfo bundle;
    bundle.info = {{QStringLiteral("CFBundleName"), QStringLiteral("Quorvel")}};
    if (version.isValid())
        bundle.info.insert(QLatin1String(platform::BundleInfo::versionKey), version);
    return bundle;
}

QByteArray releaseWithAddress(const QString& address)
{
    return QStringLiteral(R"({"success":true,"data":{"current_version":"9.0",)"
                          R"("download_url":"%1","release_notes":"n","force_update":false,)"
                          R"("minimum_supported_version":"0"}})")
        .arg(address)
        .toUtf8();
}

} // namespace

class TestUpdateService : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<ScriptedTransport> transport;
    std::unique_ptr<UpdateService> service;
    QDateTime now;

    void makeService(const QString& apiBase = QStringLiteral("http://127.0.0.1:9/v1"),
                     platform::BundleInfo bundle = bundleWithVersion(QStringLiteral("0.1.0")))
    {
        static int n = 0;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("u%1.conf").arg(++n)),
                                        QSettings::IniFormat),
            &fp->credentials, apiBase);
        service = std::make_unique<UpdateService>(
            UpdateService::Dependencies{*store, *transport, fp->mainQueue, fp->workspace, fp->alert,
                                        std::move(bundle), [this] { return now; }});
    }
    // Runs one check to its end on the virtual clock.
    void check(bool silent, const ScriptedTransport::Reply& reply)
    {
        transport->reply = reply;
        service->checkForUpdates(silent);
        fp->mainQueue.drain();
    }

private Q_SLOTS:
    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        transport = std::make_unique<ScriptedTransport>();
        now = QDateTime(QDate(2026, 3, 5), QTime(14, 7), QTimeZone::utc());
        makeService();
    }
    void cleanup()
    {
        service.reset();
        store.reset();
        transport.reset();
        fp.reset();
    }

    void isNewerVersion_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.10 after 1.9: numbers, not text") << "1.10"
                                                           << "1.9" << true;
        QTest::newRow("1.9 before 1.10") << "1.9"
                                         << "1.10" << false;
        QTest::newRow("1.2 equals 1.2.0") << "1.2"
                                          << "1.2.0" << false;
        QTest::newRow("1.2.0 equals 1.2") << "1.2.0"
                                          << "1.2" << false;
        QTest::newRow("1.2.1 after 1.2") << "1.2.1"
                                         << "1.2" << true;
        QTest::newRow("same version") << "0.1.0"
                                      << "0.1.0" << false;
        QTest::newRow("2.0-beta: the piece 0-beta is left out") << "2.0-beta"
                                                                << "1.9" << true;
        QTest::newRow("rel2.0: the piece rel2 is left out") << "rel2.0"
                                                            << "1.0" << false;
        QTest::newRow("1..3 reads as 1.3") << "1..3"
                                           << "1.2" << true;
        QTest::newRow("1..3 equals 1.3") << "1..3"
                                         << "1.3" << false;
        QTest::newRow("leading and trailing dots") << ".2."
                                                   << "1" << true;
        QTest::newRow("empty remote is never newer") << ""
                                                     << "0.0.1" << false;
        QTest::newRow("empty remote against empty") << ""
                                                    << "" << false;
        QTest::newRow("a number past 32 bits") << "1.4294967296"
                                               << "1.4294967295" << true;
        QTest::newRow("the largest 64-bit number") << "9223372036854775807"
                                                   << "9223372036854775806" << true;
        QTest::newRow("past 64 bits: the piece is left out") << "9223372036854775808"
                                                             << "1" << false;
        QTest::newRow("signed pieces: +2 is 2") << "+2"
                                                << "1" << true;
        QTest::newRow("signed pieces: -1 is below 0") << "-1"
                                                      << "0" << false;
        QTest::newRow("a lone sign is no number") << "1.-"
                                                  << "1.0" << false;
        QTest::newRow("blanks make a piece no number") << "1. 5"
                                                       << "1.0" << false;
        QTest::newRow("other digits than 0-9 do not count") << "1.٥"
                                                            << "1.0" << false;
    }
    void isNewerVersion()
    {
        QFETCH(QString, remote);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(UpdateService::isNewerVersion(remote, current), newer);
    }

    void shouldCheckForUpdates_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QVariant>("secondsAgo"); // invalid: no check recorded
        QTest::addColumn<bool>("due");
        QTest::newRow("no check recorded") << true << QVariant() << true;
        QTest::newRow("exactly one day ago") << true << QVariant(86400) << false;
        QTest::newRow("one day and a second ago") << true << QVariant(86401) << true;
        QTest::newRow("an hour ago") << true << QVariant(3600) << false;
        QTest::newRow("recorded in the future (clock went back)") << true << QVariant(-60) << false;
        QTest::newRow("switched off, never checked") << false << QVariant() << false;
        QTest::newRow("switched off, long ago") << false << QVariant(10 * 86400) << false;
    }
    void shouldCheckForUpdates()
    {
        QFETCH(bool, enabled);
        QFETCH(QVariant, secondsAgo);
        QFETCH(bool, due);
        store->setUpdateCheckEnabled(enabled);
        if (secondsAgo.isValid())
            store->setLastVersionCheck(now.addSecs(-secondsAgo.toInt()));
        QCOMPARE(service->shouldCheckForUpdates(), due);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("errorMentions");
        QTest::newRow("a whole reply") << newerRelease << true << true << "";
        QTest::newRow("unknown members are ignored")
            << QByteArray(R"({"success":true,"extra":[1],"data":{"current_version":"1",)"
                          R"("download_url":"u","release_notes":"r","force_update":true,)"
                          R"("minimum_supported_version":"0","channel":"beta"}})")
            << true << true << "";
        QTest::newRow("data missing") << QByteArray(R"({"success":true})") << true << false << "";
        QTest::newRow("data null")
            << QByteArray(R"({"success":true,"data":null})") << true << false << "";
        QTest::newRow("error text")
            << QByteArray(R"({"success":false,"error":"down"})") << true << false << "";
        QTest::newRow("success missing")
            << QByteArray(R"({"data":null})") << false << false << "success";
        QTest::newRow("success null")
            << QByteArray(R"({"success":null})") << false << false << "success";
        QTest::newRow("success as a number")
            << QByteArray(R"({"success":1})") << false << false << "success";
        QTest::newRow("success as text")
            << QByteArray(R"({"success":"true"})") << false << false << "success";
        QTest::newRow("error of another type")
            << QByteArray(R"({"success":false,"error":42})") << false << false << "error";
        QTest::newRow("data of another type")
            << QByteArray(R"({"success":true,"data":"1.0"})") << false << false << "data";
        QTest::newRow("data without force_update")
            << QByteArray(
                   R"({"success":true,"data":{"current_version":"1",)"
                   R"("download_url":"u","release_notes":"r","minimum_supported_version":"0"}})")
            << false << false << "data.force_update";
        QTest::newRow("data without minimum_supported_version")
            << QByteArray(R"({"success":true,"data":{"current_version":"1",)"
                          R"("download_url":"u","release_notes":"r","force_update":false}})")
            << false << false << "data.minimum_supported_version";
        QTest::newRow("current_version as a number")
            << QByteArray(R"({"success":true,"data":{"current_version":1.2,)"
                          R"("download_url":"u","release_notes":"r","force_update":false,)"
                          R"("minimum_supported_version":"0"}})")
            << false << false << "data.current_version";
        QTest::newRow("release_notes null")
            << QByteArray(R"({"success":true,"data":{"current_version":"1",)"
                          R"("download_url":"u","release_notes":null,"force_update":false,)"
                          R"("minimum_supported_version":"0"}})")
            << false << false << "data.release_notes";
        QTest::newRow("force_update as text")
            << QByteArray(R"({"success":true,"data":{"current_version":"1",)"
                          R"("download_url":"u","release_notes":"r","force_update":"no",)"
                          R"("minimum_supported_version":"0"}})")
            << false << false << "data.force_update";
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << false << false
                                  << "JSON";
        QTest::newRow("empty body") << QByteArray() << false << false << "JSON";
        QTest::newRow("an array") << QByteArray(R"([{"success":true}])") << false << false
                                  << "array";
    }
    void decode()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(bool, hasData);
        QFETCH(QString, errorMentions);
        QString error;
        const auto response = VersionResponse::decode(body, &error);
        QCOMPARE(response.has_value(), decodes);
        if (decodes) {
            QVERIFY(error.isEmpty());
            QCOMPARE(response->data.has_value(), hasData);
        } else {
            QVERIFY2(error.contains(errorMentions), qPrintable(error));
        }
    }

    void decodeKeepsEveryField()
    {
        const auto response = VersionResponse::decode(newerRelease, nullptr);
        QVERIFY(response);
        QVERIFY(response->success);
        QVERIFY(!response->error);
        const VersionData expected{
            QStringLiteral("0.2.0"), QStringLiteral("https://quorvel.app/download"),
            QStringLiteral("Faster popups."), false, QStringLiteral("0.1.0")};
        QCOMPARE(*response->data, expected);
        QCOMPARE(VersionResponse::decode(R"({"success":false,"error":"down"})", nullptr)->error,
                 std::optional<QString>(QStringLiteral("down")));
    }

    void theRequest()
    {
        makeService(QStringLiteral("http://127.0.0.1:9/v1"));
        check(true, ScriptedTransport::body(sameRelease));
        QCOMPARE(transport->requests.size(), 1);
        const platform::HttpRequest& r = transport->requests.first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.url, QUrl(QStringLiteral("http://127.0.0.1:9/v1/version")));
        QVERIFY(r.headers.isEmpty()); // no token, nothing of Quorvel's own
        QVERIFY(r.body.isEmpty());
    }

    void switchedOffDoesNothing_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("automatic") << true;
        QTest::newRow("from the menu or the settings button") << false;
    }
    void switchedOffDoesNothing()
    {
        QFETCH(bool, silent);
        store->setUpdateCheckEnabled(false);
        QSignalSpy changed(service.get(), &UpdateService::changed);
        QSignalSpy storeChanged(store.get(), &StorageManager::changed);
        testsupport::LogCapture log;
        transport->reply = ScriptedTransport::body(newerRelease);
        service->checkForUpdates(silent);
        QCOMPARE(fp->mainQueue.pending(), 0u);
        fp->mainQueue.advance(60);
        QVERIFY(transport->requests.isEmpty());
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(storeChanged.count(), 0);
        QVERIFY(!store->lastVersionCheck());
        QVERIFY(fp->alert.shown.isEmpty());
    }

    void checkingIsSetOneTurnLater()
    {
        service->checkForUpdates(true);
        QVERIFY(!service->isCheckingForUpdates());
        QVERIFY(transport->requests.isEmpty());
        fp->mainQueue.drain();
        QVERIFY(service->isCheckingForUpdates()); // the reply is held
        QCOMPARE(transport->requests.size(), 1);
        QVERIFY(transport->answer(ScriptedTransport::body(sameRelease)));
        QVERIFY(service->isCheckingForUpdates()); // the answer is posted to the main queue
        fp->mainQueue.drain();
        QVERIFY(!service->isCheckingForUpdates());
        QCOMPARE(store->lastVersionCheck(), std::optional<QDateTime>(now));
    }

    void interactiveCheckFindsNewerRelease_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Download") << 0 << true;
        QTest::newRow("Later") << 1 << false;
        QTest::newRow("Skip This Version") << 2 << false;
        QTest::newRow("closed without a button") << -1 << false;
    }
    void interactiveCheckFindsNewerRelease()
    {
        QFETCH(int, button);
        QFETCH(bool, opens);
        QStringList events;
        connect(service.get(), &UpdateService::updateStatusChanged, this,
                [&] { events << QStringLiteral("updateStatusChanged"); });
        bool checkingWhileOpen = false;
        bool availableWhileOpen = false;
        bool recordedWhileOpen = true;
        fp->alert.onShow = [&](const platform::AlertRequest&) {
            events << QStringLiteral("alert");
            checkingWhileOpen = service->isCheckingForUpdates();
            availableWhileOpen = service->updateAvailable();
            recordedWhileOpen = store->lastVersionCheck().has_value();
            return button;
        };
        testsupport::LogCapture log;
        check(false, ScriptedTransport::body(newerRelease));

        QCOMPARE(events, (QStringList{"updateStatusChanged", "alert"}));
        QVERIFY(checkingWhileOpen);
        QVERIFY(availableWhileOpen);
        QVERIFY(!recordedWhileOpen); // the bookkeeping waits for the answer
        QCOMPARE(fp->alert.shown.size(), 1);
        const platform::AlertRequest& alert = fp->alert.shown.first();
        QCOMPARE(alert.messageText, QStringLiteral("Update Available"));
        QCOMPARE(alert.informativeText,
                 QStringLiteral("Version 0.2.0 is now available.\n\nFaster popups."));
        QCOMPARE(alert.buttons, (QStringList{"Download", "Later", "Skip This Version"}));
        QCOMPARE(alert.cancelButton, 1);
        QCOMPARE(int(alert.style), int(platform::AlertRequest::Style::Informational));

        QCOMPARE(fp->workspace.opened,
                 opens ? QList<QUrl>{QUrl(QStringLiteral("https://quorvel.app/download"))}
                       : QList<QUrl>{});
        QVERIFY(service->updateAvailable());
        QCOMPARE(service->updateInfo()->currentVersion, QStringLiteral("0.2.0"));
        QVERIFY(!service->isCheckingForUpdates());
        QCOMPARE(store->lastVersionCheck(), std::optional<QDateTime>(now));
        QCOMPARE(log.lines(), (QStringList{"📱 Bundle version from Info.plist: 0.1.0",
                                           "📱 Full bundle info: {CFBundleName = Quorvel; "
                                           "CFBundleShortVersionString = 0.1.0}",
                                           "🔍 Version check - Current: 0.1.0, Remote: 0.2.0",
                                           "✅ Update available!"}));
    }

    void silentCheckFindsNewerReleaseWithoutAlert()
    {
        QSignalSpy status(service.get(), &UpdateService::updateStatusChanged);
        check(true, ScriptedTransport::body(newerRelease));
        QCOMPARE(status.count(), 1);
        QVERIFY(service->updateAvailable());
        QVERIFY(fp->alert.shown.isEmpty());
        QVERIFY(fp->workspace.opened.isEmpty());
    }

    void upToDateClearsAKnownUpdate()
    {
        check(true, ScriptedTransport::body(newerRelease));
        QVERIFY(service->updateAvailable());
        QSignalSpy status(service.get(), &UpdateService::updateStatusChanged);
        testsupport::LogCapture log;
        check(false, ScriptedTransport::body(sameRelease));
        QCOMPARE(status.count(), 1);
        QVERIFY(!service->updateAvailable());
        QVERIFY(!service->updateInfo());
        QVERIFY(fp->alert.shown.isEmpty()); // never an alert for "up to date"
        QCOMPARE(log.lines().last(), QStringLiteral("✅ App is up to date"));
        QVERIFY(service->property("updateInfo").isNull());
    }

    // Failed or empty checks keep what was known, post nothing, and still record their time.
    void checksWithoutVerdict_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("transferError");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("success false")
            << QByteArray(R"({"success":false,"data":null,"error":"maintenance"})") << QString()
            << QStringList();
        QTest::newRow("success without data")
            << QByteArray(R"({"success":true})") << QString() << QStringList();
        QTest::newRow("data without force_update")
            << QByteArray(
                   R"({"success":true,"data":{"current_version":"9",)"
                   R"("download_url":"u","release_notes":"r","minimum_supported_version":"0"}})")
            << QString()
            << QStringList{"Version check error: The data couldn't be read: No value for the "
                           "key \"data.force_update\"."};
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << QString()
                                  << QStringList{"Version check error: The data couldn't be "
                                                 "read because it isn't valid JSON (illegal "
                                                 "value at offset 1)."};
        QTest::newRow("transfer failed") << QByteArray() << "Connection refused"
                                         << QStringList{"Version check error: Connection refused"};
    }
    void checksWithoutVerdict()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, transferError);
        QFETCH(QStringList, lines);
        check(true, ScriptedTransport::body(newerRelease)); // an update is known
        now = now.addSecs(90);
        QSignalSpy status(service.get(), &UpdateService::updateStatusChanged);
        testsupport::LogCapture log;
        check(false, transferError.isEmpty() ? ScriptedTransport::body(body)
                                             : ScriptedTransport::failure(transferError));
        QCOMPARE(log.lines(), lines);
        QCOMPARE(status.count(), 0);
        QVERIFY(service->updateAvailable());
        QCOMPARE(service->updateInfo()->currentVersion, QStringLiteral("0.2.0"));
        QVERIFY(fp->alert.shown.isEmpty());
        QVERIFY(!service->isCheckingForUpdates());
        QCOMPARE(store->lastVersionCheck(), std::optional<QDateTime>(now));
    }

    // A server that keeps the check going (trickling bytes, or sending more than any version
    // reply needs) ends it as a failed check once past the bound: the button comes back, the
    // known state stays, the transfer is stopped, and a late answer changes nothing.
    void checkPastItsBounds_data()
    {
        QTest::addColumn<double>("wait");   // seconds on the virtual clock before the answer
        QTest::addColumn<int>("bodyBytes"); // the reply: the release padded with blanks
        QTest::addColumn<QString>("error"); // empty: the reply is read and decided on
        QTest::newRow("answered just within 30 s") << 29.9 << 0 << QString();
        QTest::newRow("no end after 30 s")
            << 30.0 << 0 << "The version server did not finish its reply within 30 seconds";
        QTest::newRow("a reply of exactly 1 MiB") << 0.0 << 1024 * 1024 << QString();
        QTest::newRow("a reply of 1 MiB and one byte")
            << 0.0 << 1024 * 1024 + 1 << "The version server's reply is larger than 1 MiB";
    }
    void checkPastItsBounds()
    {
        QFETCH(double, wait);
        QFETCH(int, bodyBytes);
        QFETCH(QString, error);
        QByteArray body = sameRelease;
        if (bodyBytes > 0)
            body.append(QByteArray(bodyBytes - body.size(), ' '));
        check(true, ScriptedTransport::body(newerRelease)); // an update is known
        now = now.addSecs(90);
        transport->reply.reset(); // held until answered below
        QSignalSpy status(service.get(), &UpdateService::updateStatusChanged);
        testsupport::LogCapture log;
        service->checkForUpdates(false);
        fp->mainQueue.advance(wait);
        QCOMPARE(transport->held(), 1);
        QCOMPARE(service->isCheckingForUpdates(), error.isEmpty() || bodyBytes > 0);
        QCOMPARE(transport->oldestHeldCancelled(), !error.isEmpty() && bodyBytes == 0);
        QVERIFY(transport->answer(ScriptedTransport::body(body)));
        fp->mainQueue.drain();

        QStringList errors;
        for (const QString& line : log.lines())
            if (line.startsWith(QStringLiteral("Version check error: ")))
                errors << line.mid(21);
        QCOMPARE(errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(status.count(), error.isEmpty() ? 1 : 0);
        QCOMPARE(service->updateAvailable(), !error.isEmpty()); // a verdict: up to date
        QVERIFY(!service->isCheckingForUpdates());
        QCOMPARE(store->lastVersionCheck(), std::optional<QDateTime>(now));
        // The bound of a check that has ended is no longer watched.
        log.clear();
        fp->mainQueue.advance(60);
        QVERIFY(log.lines().isEmpty());
        QVERIFY(fp->alert.shown.isEmpty());
    }

    void unusableApiBaseRecordsTheAttemptOnly()
    {
        makeService(QStringLiteral("not an address"));
        testsupport::LogCapture log;
        service->checkForUpdates(false);
        fp->mainQueue.drain();
        QVERIFY(transport->requests.isEmpty());
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!service->isCheckingForUpdates());
        QCOMPARE(store->lastVersionCheck(), std::optional<QDateTime>(now));
    }

    void twoQuickChecksRunTwoRequests()
    {
        service->checkForUpdates(true);
        service->checkForUpdates(false);
        fp->mainQueue.drain();
        QCOMPARE(transport->held(), 2);
        QVERIFY(transport->answer(ScriptedTransport::body(sameRelease)));
        fp->mainQueue.drain();
        // The first check's bookkeeping ends "checking" although the second still runs.
        QVERIFY(!service->isCheckingForUpdates());
        QVERIFY(transport->answer(ScriptedTransport::body(sameRelease)));
        fp->mainQueue.drain();
        QVERIFY(!service->isCheckingForUpdates());
    }

    void currentVersion_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QString>("current");
        QTest::newRow("from the build") << QVariant(QStringLiteral("0.1.0")) << "0.1.0";
        QTest::newRow("missing") << QVariant() << "1.0.0";
        QTest::newRow("not a text") << QVariant(3) << "1.0.0";
    }
    void currentVersion()
    {
        QFETCH(QVariant, version);
        QFETCH(QString, current);
        makeService(QStringLiteral("http://127.0.0.1:9/v1"), bundleWithVersion(version));
        testsupport::LogCapture log;
        QCOMPARE(service->getCurrentVersion(), current);
        QCOMPARE(log.lines().value(0),
                 QStringLiteral("📱 Bundle version from Info.plist: ") + current);
        QVERIFY(log.lines().value(1).startsWith(QStringLiteral("📱 Full bundle info: {")));
    }

    void emptyBundleCountsAsOneZeroZero()
    {
        makeService(QStringLiteral("http://127.0.0.1:9/v1"), platform::BundleInfo{});
        testsupport::LogCapture log;
        QCOMPARE(service->getCurrentVersion(), QStringLiteral("1.0.0"));
        QCOMPARE(log.lines(), (QStringList{"📱 Bundle version from Info.plist: 1.0.0",
                                           "📱 Full bundle info: {}"}));
    }

    void theBuildsBundleInfoHoldsNothingSecret()
    {
        const platform::BundleInfo bundle = platform::BundleInfo::main();
        QCOMPARE(bundle.info.value(QLatin1String(platform::BundleInfo::versionKey)).toString(),
                 QStringLiteral(QUORVEL_PROJECT_VERSION));
        const QString text = bundle.description();
        QVERIFY2(!text.contains(QStringLiteral("://")), qPrintable(text)); // no address
        QVERIFY2(!text.contains(QLatin1Char('/')), qPrintable(text));      // no path
    }

    void downloadAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://quorvel.app/download?v=9" << true;
        QTest::newRow("http") << "http://quorvel.app/download" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://quorvel.app/" << true;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
        QTest::newRow("another program's scheme") << "smb://host/share" << false;
        QTest::newRow("ftp") << "ftp://quorvel.app/q.tar" << false;
        QTest::newRow("no host") << "https:/download" << false;
        QTest::newRow("relative") << "/download" << false;
        QTest::newRow("not an address") << "https://exa mple.com/" << false;
        QTest::newRow("empty") << "" << false;
    }
    void downloadAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        check(true, ScriptedTransport::body(releaseWithAddress(address)));
        QVERIFY(service->updateAvailable());
        service->openDownloadURL();
        QCOMPARE(fp->workspace.opened.size(), opened ? 1 : 0);
        if (opened)
            QCOMPARE(fp->workspace.opened.first(), QUrl(address));
    }

    void downloadWithoutKnownReleaseDoesNothing()
    {
        service->openDownloadURL();
        QVERIFY(fp->workspace.opened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_updateservice.moc"
