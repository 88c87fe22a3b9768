// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Version checks end to end against a loopback version server: the real transport on its
// network thread, the real main queue, and the tray menu that follows the outcome.

#include "app/AppDelegate.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/http/HttpCommon.h"
#include "platform/qt/QtMainQueue.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/LoopbackServer.h"
#include "update/UpdateService.h"

#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::HttpScript;
using testsupport::LoopbackServer;

namespace {

constexpr auto idleTimeout = std::chrono::milliseconds(1500);
const QString token = QStringLiteral("sk-version-check-5be1");

QByteArray release(const QString& version)
{
    return QStringLiteral(R"({"success":true,"data":{"current_version":"%1",)"
                          R"("download_url":"https://quorvel.app/download/%1",)"
                          R"("release_notes":"What is new in %1.","force_update":false,)"
                          R"("minimum_supported_version":"0.1.0"},"error":null})")
        .arg(version)
        .toUtf8();
}

} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LoopbackServer server;
    std::unique_ptr<testsupport::FakePlatform> fp;
    std::unique_ptr<platform::QtMainQueue> mainQueue;
    std::unique_ptr<platform::CurlHttpTransport> transport;
    std::unique_ptr<StorageManager> store;
    std::unique_ptr<UpdateService> service;
    std::unique_ptr<AppDelegate> delegate;

    void start(const QString& apiBase)
    {
        static int n = 0;
        store = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("v%1.conf").arg(++n)),
                                        QSettings::IniFormat),
            &fp->credentials, apiBase);
        store->setApiKey(token);
        store->setLastVersionCheck(QDateTime::currentDateTimeUtc()); // no launch-time check
        service = std::make_unique<UpdateService>(UpdateService::Dependencies{
            *store, *transport, *mainQueue, fp->workspace, fp->alert,
            platform::BundleInfo{{{QLatin1String(platform::BundleInfo::versionKey), "1.4.0"}}}});
        delegate = std::make_unique<AppDelegate>(*store, *service);
        delegate->applicationDidFinishLaunching();
    }
    QString menuLabel() const { return delegate->statusMenu()->actions().at(2)->text(); }
    void triggerMenuEntry() { delegate->statusMenu()->actions().at(2)->trigger(); }
    // Starts a check and waits until it has recorded its time.
    bool runCheck(bool silent, int timeoutMs = 5000)
    {
        store->setLastVersionCheck(std::nullopt);
        service->checkForUpdates(silent);
        QDeadlineTimer deadline(timeoutMs);
        while (!store->lastVersionCheck() && !deadline.hasExpired())
            QTest::qWait(10);
        return store->lastVersionCheck().has_value() && !service->isCheckingForUpdates();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.listen()); }

    void init()
    {
        fp = std::make_unique<testsupport::FakePlatform>();
        mainQueue = std::make_unique<platform::QtMainQueue>();
        transport = std::make_unique<platform::CurlHttpTransport>(idleTimeout);
        platform::Platform p = platform::current();
        p.mainQueue = mainQueue.get();
        p.http = transport.get();
        platform::install(p);
        start(server.baseUrl() + QStringLiteral("/v1"));
    }
    void cleanup()
    {
        delegate.reset();
        service.reset();
        store.reset();
        transport.reset();
        mainQueue.reset();
        fp.reset();
    }

    void newerReleaseFromTheMenu()
    {
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("1.5.0"))));
        QStringList events;
        connect(service.get(), &UpdateService::updateStatusChanged, this,
                [&] { events << QStringLiteral("updateStatusChanged"); });
        fp->alert.onShow = [&](const platform::AlertRequest&) {
            events << QStringLiteral("alert: menu reads ") + menuLabel();
            return 0; // Download
        };
        const int before = server.requestCount();
        triggerMenuEntry(); // "Check for Updates…"
        QTRY_VERIFY_WITH_TIMEOUT(!fp->alert.shown.isEmpty(), 5000);
        QTRY_VERIFY(!service->isCheckingForUpdates());

        QCOMPARE(events,
                 (QStringList{"updateStatusChanged", "alert: menu reads Update Available!"}));
        QCOMPARE(fp->workspace.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://quorvel.app/download/1.5.0"))});
        QCOMPARE(server.requestCount(), before + 1);
        const testsupport::HttpRequest request = server.requests().last();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/v1/version"));
        QVERIFY(!request.hasHeader("Authorization")); // the version check sends no token
        QVERIFY(!request.header("User-Agent").contains(token.toUtf8()));
        QCOMPARE(menuLabel(), QStringLiteral("Update Available!"));

        // The entry now opens the page again, without asking the server.
        triggerMenuEntry();
        QCOMPARE(fp->workspace.opened.size(), 2);
        QTest::qWait(100);
        QCOMPARE(server.requestCount(), before + 1);
    }

    void upToDateAfterAnUpdateWasKnown()
    {
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("1.5.0"))));
        QVERIFY(runCheck(true));
        QCOMPARE(menuLabel(), QStringLiteral("Update Available!"));
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("1.4.0"))));
        QVERIFY(runCheck(false));
        QCOMPARE(menuLabel(), QStringLiteral("Check for Updates…"));
        QVERIFY(!service->updateAvailable());
        QVERIFY(!service->updateInfo());
        QVERIFY(fp->alert.shown.isEmpty());
    }

    // Each of these ends the check with its time recorded and the known state unchanged.
    void checksThatReachNoVerdict_data()
    {
        QTest::addColumn<QByteArray>("route"); // empty: the server is not there
        QTest::addColumn<QString>("reply");    // "hang", "json:<body>" or "html"
        QTest::addColumn<QString>("logged");   // empty: nothing
        QTest::newRow("success false")
            << QByteArray("/v1/version")
            << R"(json:{"success":false,"data":null,"error":"maintenance"})" << QString();
        QTest::newRow("data without force_update")
            << QByteArray("/v1/version")
            << R"(json:{"success":true,"data":{"current_version":"9","download_url":"u",)"
               R"("release_notes":"r","minimum_supported_version":"0"}})"
            << "Version check error: The data couldn't be read: No value for the key "
               "\"data.force_update\".";
        QTest::newRow("not JSON") << QByteArray("/v1/version") << "html"
                                  << "Version check error: The data couldn't be read because it "
                                     "isn't valid JSON (illegal value at offset 1).";
        QTest::newRow("no such endpoint (404 page)")
            << QByteArray() << "json:"
            << "Version check error: The data couldn't be read "
               "because it isn't valid JSON (illegal value at offset 1).";
        QTest::newRow("connection refused")
            << QByteArray("refused") << QString() << "Version check error: Connection refused";
        QTest::newRow("a reply larger than 1 MiB")
            << QByteArray("/v1/version") << "huge"
            << "Version check error: The version server's reply is larger than 1 MiB";
        QTest::newRow("a server that never answers")
            << QByteArray("/v1/version") << "hang"
            << QStringLiteral("Version check error: ") + platform::http::timedOutDescription();
    }
    void checksThatReachNoVerdict()
    {
        QFETCH(QByteArray, route);
        QFETCH(QString, reply);
        QFETCH(QString, logged);

        // An update is known before.
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("2.0"))));
        QVERIFY(runCheck(true));
        QVERIFY(service->updateAvailable());

        const quint16 port = server.port();
        if (route == "refused") {
            server.close(); // nothing listens on the port now
        } else if (route.isEmpty()) {
            server.route("/v1/version", HttpScript().whole(404, "missing", "text/plain"));
        } else if (reply == QLatin1String("hang")) {
            server.route(route, HttpScript().hang());
        } else if (reply == QLatin1String("huge")) {
            server.route(route, HttpScript().whole(200, release(QStringLiteral("3.0")) +
                                                            QByteArray(2 * 1024 * 1024, ' ')));
        } else if (reply == QLatin1String("html")) {
            server.route(route, HttpScript().whole(502, "<html>Bad gateway</html>", "text/html"));
        } else {
            server.route(route, HttpScript().whole(200, reply.mid(5).toUtf8()));
        }
        const bool knownBefore = service->updateAvailable();
        const QString labelBefore = menuLabel();
        QSignalSpy status(service.get(), &UpdateService::updateStatusChanged);
        testsupport::LogCapture log;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(runCheck(false, int(idleTimeout.count()) * 4));
        if (reply == QLatin1String("hang"))
            QVERIFY(timer.elapsed() >= idleTimeout.count() - 100);
        QStringList errors;
        for (const QString& line : log.lines())
            if (!line.startsWith(QStringLiteral("📱")))
                errors << line;
        QCOMPARE(errors, logged.isEmpty() ? QStringList() : QStringList{logged});
        QCOMPARE(status.count(), 0);
        QCOMPARE(service->updateAvailable(), knownBefore);
        QCOMPARE(menuLabel(), labelBefore);
        QVERIFY(fp->alert.shown.isEmpty());
        if (route == "refused")
            QVERIFY(server.listen(port));
    }

    void switchedOffChecksNothing()
    {
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("1.5.0"))));
        store->setUpdateCheckEnabled(false);
        const int before = server.requestCount();
        testsupport::LogCapture log;
        triggerMenuEntry();              // the menu
        service->checkForUpdates(false); // the settings button
        service->checkForUpdates(true);  // the launch-time check
        QTest::qWait(300);
        QCOMPARE(server.requestCount(), before);
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!service->isCheckingForUpdates());
        QCOMPARE(menuLabel(), QStringLiteral("Check for Updates…"));
        QVERIFY(fp->alert.shown.isEmpty());
    }
};

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
