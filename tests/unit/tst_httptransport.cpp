// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The Qt transport's redirect rule against loopback servers: a redirect is followed only
// within the request's origin, so the request's headers (the API token) never reach another
// server.

#include "platform/linux/QtHttpTransport.h"
#include "support/HttpStub.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTest>

using testsupport::HttpStub;

namespace {

// Everything one transfer delivered; filled on the network thread.
class Recorder final : public platform::HttpResponseHandler {
public:
    void didReceiveResponse(std::optional<int> status) override
    {
        QMutexLocker lock(&mutex);
        statuses.append(status.value_or(-1));
    }
    void didReceiveData(const QByteArray& chunk) override
    {
        QMutexLocker lock(&mutex);
        body += chunk;
    }
    void didComplete(const std::optional<platform::HttpError>& e) override
    {
        QMutexLocker lock(&mutex);
        error = e;
        ended = true;
    }
    bool hasEnded()
    {
        QMutexLocker lock(&mutex);
        return ended;
    }

    QMutex mutex;
    QList<int> statuses;
    QByteArray body;
    std::optional<platform::HttpError> error;
    bool ended = false;
};

const QByteArray secret = "Bearer sk-redirect-test-0f3a";

} // namespace

class TestHttpTransport : public QObject {
    Q_OBJECT

    HttpStub origin;
    HttpStub elsewhere;

    std::shared_ptr<Recorder> fetch(platform::QtHttpTransport& transport, const QByteArray& method,
                                    const QString& path)
    {
        platform::HttpRequest request;
        request.url = QUrl(origin.baseUrl() + path);
        request.method = method;
        request.headers = {{"Authorization", secret}};
        if (method != "GET")
            request.body = R"({"stream":true})";
        auto recorder = std::make_shared<Recorder>();
        transport.start(request, recorder);
        return recorder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(origin.listen());
        QVERIFY(elsewhere.listen());
        elsewhere.route("/landing", HttpStub::text("elsewhere", "text/plain"));
        origin.route("/landing", HttpStub::text("landed", "text/plain"));
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("location"); // %1: this server's port, %2: the other's
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("followed");
        QTest::newRow("same origin, relative address")
            << QByteArray("GET") << "/landing" << 302 << true;
        QTest::newRow("same origin, absolute address")
            << QByteArray("GET") << "http://127.0.0.1:%1/landing" << 301 << true;
        QTest::newRow("same origin, POST kept by 307")
            << QByteArray("POST") << "/landing" << 307 << true;
        QTest::newRow("another port")
            << QByteArray("GET") << "http://127.0.0.1:%2/landing" << 302 << false;
        QTest::newRow("another port, POST by 308")
            << QByteArray("POST") << "http://127.0.0.1:%2/landing" << 308 << false;
        // The same server under another name is another origin: the token stays home.
        QTest::newRow("another host name")
            << QByteArray("GET") << "http://localhost:%1/landing" << 302 << false;
    }
    void redirects()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, location);
        QFETCH(int, status);
        QFETCH(bool, followed);
        static int n = 0;
        const QString path = QStringLiteral("/start-%1").arg(++n);
        location.replace(QLatin1String("%1"), QString::number(origin.port()))
            .replace(QLatin1String("%2"), QString::number(elsewhere.port()));
        origin.route(path.toUtf8(), HttpStub::redirect(location, status));
        const int originBefore = origin.requestCount();
        const int elsewhereBefore = elsewhere.requestCount();

        platform::QtHttpTransport transport;
        auto recorder = fetch(transport, method, path);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->hasEnded(), 10000);

        QMutexLocker lock(&recorder->mutex);
        QCOMPARE(elsewhere.requestCount(), elsewhereBefore); // never reached
        if (followed) {
            QVERIFY(!recorder->error);
            QCOMPARE(recorder->statuses, QList<int>{200});
            QCOMPARE(recorder->body, QByteArray("landed"));
            QCOMPARE(origin.requestCount(), originBefore + 2);
            const HttpStub::Request landed = origin.requests().last();
            QCOMPARE(landed.path, QByteArray("/landing"));
            QVERIFY(landed.header("Authorization") == secret);
        } else {
            QVERIFY(recorder->error);
            QCOMPARE(int(recorder->error->kind), int(platform::HttpError::Kind::Failed));
            QCOMPARE(recorder->error->description,
                     platform::QtHttpTransport::redirectRefusedDescription);
            QVERIFY(recorder->statuses.isEmpty()); // the redirect's head is no response
            QVERIFY(recorder->body.isEmpty());
            QCOMPARE(origin.requestCount(), originBefore + 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"
