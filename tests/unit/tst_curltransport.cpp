// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The HTTP transport against loopback servers: what a handler receives, in which order and on
// which thread, how redirects are followed (within the origin only), how a transfer ends.

#include "platform/linux/CurlHttpTransport.h"
#include "support/RewriteServer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>

using platform::CurlHttpTransport;
using platform::HttpError;
using platform::HttpRequest;
using testsupport::RewriteServer;

namespace {

constexpr int waitMs = 15000;

// Everything a transfer delivers, as text, with the thread it came on.
class Recorder final : public platform::HttpResponseHandler {
public:
    void didReceiveResponse(std::optional<int> status) override
    {
        add(QStringLiteral("head:%1").arg(status ? *status : -1));
    }
    void didReceiveData(const QByteArray& chunk) override
    {
        QMutexLocker lock(&m_mutex);
        m_body += chunk;
        m_threads.insert(QThread::currentThread());
    }
    void didComplete(const std::optional<HttpError>& error) override
    {
        add(error ? QStringLiteral("end:%1:%2").arg(int(error->kind)).arg(error->description)
                  : QStringLiteral("end:ok"));
        QMutexLocker lock(&m_mutex);
        ++m_ends;
    }

    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QByteArray body() const
    {
        QMutexLocker lock(&m_mutex);
        return m_body;
    }
    int ends() const
    {
        QMutexLocker lock(&m_mutex);
        return m_ends;
    }
    QSet<QThread*> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    void add(const QString& e)
    {
        QMutexLocker lock(&m_mutex);
        m_events << e;
        m_threads.insert(QThread::currentThread());
    }
    mutable QMutex m_mutex;
    QStringList m_events;
    QByteArray m_body;
    int m_ends = 0;
    QSet<QThread*> m_threads;
};

HttpRequest post(const QString& url, const QByteArray& body = "{\"x\":1}")
{
    HttpRequest r;
    r.url = QUrl(url);
    r.method = "POST";
    r.body = body;
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer secret-token"}};
    return r;
}

QString endOf(HttpError::Kind kind, const QString& description)
{
    return QStringLiteral("end:%1:%2").arg(int(kind)).arg(description);
}

} // namespace

Q_DECLARE_METATYPE(RewriteServer::Script)

class TestCurlTransport : public QObject {
    Q_OBJECT

    RewriteServer m_server;
    RewriteServer m_other; // another origin: another port
    std::unique_ptr<CurlHttpTransport> m_http;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        QVERIFY(m_other.listen());
        m_http = std::make_unique<CurlHttpTransport>(std::chrono::milliseconds(1500));
    }

    // Head, body, end: in this order, all on one thread that is not the caller's, the same
    // one for every transfer.
    void deliversInOrderOnOneThread()
    {
        m_server.setScript(RewriteServer::chunks({"one ", "two ", "three"}, 30));
        auto a = std::make_shared<Recorder>();
        auto b = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/a"), a);
        m_http->start(post(m_server.baseUrl() + "/b"), b);
        QTRY_COMPARE_WITH_TIMEOUT(a->ends() + b->ends(), 2, waitMs);
        for (const auto& r : {a, b}) {
            QCOMPARE(r->events(), (QStringList{"head:200", "end:ok"}));
            QCOMPARE(r->body(), QByteArray("one two three"));
        }
        const QSet<QThread*> threads = a->threads() + b->threads();
        QCOMPARE(threads.size(), 1);
        QVERIFY(!threads.contains(QThread::currentThread()));
    }

    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("where");     // "origin", "other server", "other name"
        QTest::addColumn<QByteArray>("method"); // of the request that reaches the target
        QTest::addColumn<bool>("bodyKept");
        QTest::newRow("307 within the origin repeats the POST")
            << 307 << "origin" << QByteArray("POST") << true;
        QTest::newRow("308 within the origin repeats the POST")
            << 308 << "origin" << QByteArray("POST") << true;
        QTest::newRow("303 within the origin turns into a GET")
            << 303 << "origin" << QByteArray("GET") << false;
        QTest::newRow("302 after a POST turns into a GET")
            << 302 << "origin" << QByteArray("GET") << false;
        QTest::newRow("307 to another origin is not followed")
            << 307 << "other server" << QByteArray() << false;
        QTest::newRow("301 to another origin is not followed")
            << 301 << "other server" << QByteArray() << false;
        // The same server under another name is another origin: the token stays home.
        QTest::newRow("302 to another name of the same server is not followed")
            << 302 << "other name" << QByteArray() << false;
    }
    void redirects()
    {
        QFETCH(int, status);
        QFETCH(QString, where);
        QFETCH(QByteArray, method);
        QFETCH(bool, bodyKept);
        const bool sameOrigin = where == QLatin1String("origin");
        RewriteServer& target = where == QLatin1String("other server") ? m_other : m_server;
        const int serverBefore = m_server.requestCount();
        const int otherBefore = m_other.requestCount();
        // A relative Location within the origin, an absolute one to the other server.
        QByteArray location = "/moved/here";
        if (where == QLatin1String("other server"))
            location = (m_other.baseUrl() + "/moved/here").toUtf8();
        else if (where == QLatin1String("other name"))
            location = "http://localhost:" + QByteArray::number(m_server.port()) + "/moved/here";
        m_server.enqueueScript(RewriteServer::Script().redirect(status, location));
        if (sameOrigin || &target == &m_other)
            target.enqueueScript(RewriteServer::chunks({"the reply"}));

        auto r = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/start", "{\"text\":\"hello\"}"), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);

        if (!sameOrigin) {
            // The redirect itself is the response; nothing, and no token, goes elsewhere.
            QCOMPARE(r->events(), (QStringList{QStringLiteral("head:%1").arg(status), "end:ok"}));
            QVERIFY(r->body().startsWith("Moved to "));
            QCOMPARE(m_other.requestCount(), otherBefore);
            QCOMPARE(m_server.requestCount(), serverBefore + 1);
            return;
        }
        QCOMPARE(r->events(), (QStringList{"head:200", "end:ok"}));
        QCOMPARE(r->body(), QByteArray("the reply")); // nothing of the redirect's own body
        QCOMPARE(m_server.requestCount(), serverBefore + 2);
        const RewriteServer::Request followed = m_server.requests().constLast();
        QCOMPARE(followed.path, QByteArray("/moved/here"));
        QCOMPARE(followed.method, method);
        QCOMPARE(followed.header("Authorization"), QByteArray("Bearer secret-token"));
        QCOMPARE(followed.body, bodyKept ? QByteArray("{\"text\":\"hello\"}") : QByteArray());
        QCOMPARE(followed.hasHeader("Content-Type"), bodyKept);
    }

    void redirectLoopEnds()
    {
        m_server.setScript(RewriteServer::Script().redirect(307, "/again"));
        const int before = m_server.requestCount();
        auto r = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/again"), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), QStringList{endOf(HttpError::Kind::Failed,
                                                CurlHttpTransport::tooManyRedirectsDescription)});
        QCOMPARE(m_server.requestCount(), before + 1 + CurlHttpTransport::maxRedirects);
        m_server.setScript(RewriteServer::chunks({"ok"}));
    }

    // A cancel ends the transfer as cancelled, and only a cancel does; a cancel that comes
    // after the end changes nothing.
    void cancel_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("before it went out") << "before";
        QTest::newRow("while the reply streams") << "streaming";
        QTest::newRow("while waiting for an answer") << "waiting";
        QTest::newRow("after it ended") << "after";
    }
    void cancel()
    {
        QFETCH(QString, when);
        // A cancel before the transfer went out may still find it sent: such a request gets
        // the server's default answer, and the queue stays in step with the other rows.
        if (when == QLatin1String("before"))
            m_server.setScript(RewriteServer::neverAnswer());
        else if (when == QLatin1String("streaming"))
            m_server.enqueueScript(RewriteServer::stallAfter({"a"}, 60000));
        else if (when == QLatin1String("waiting"))
            m_server.enqueueScript(RewriteServer::neverAnswer());
        else
            m_server.enqueueScript(RewriteServer::chunks({"done"}));
        const int before = m_server.requestCount();
        auto r = std::make_shared<Recorder>();
        auto task = m_http->start(post(m_server.baseUrl() + "/c"), r);
        if (when == QLatin1String("before"))
            task->cancel();
        else if (when == QLatin1String("streaming"))
            QTRY_VERIFY_WITH_TIMEOUT(!r->body().isEmpty(), waitMs);
        else if (when == QLatin1String("waiting"))
            QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(), before + 1, waitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        task->cancel();
        task->cancel();
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        const QString end = r->events().constLast();
        if (when == QLatin1String("after"))
            QCOMPARE(end, QStringLiteral("end:ok"));
        else
            QCOMPARE(end, endOf(HttpError::Kind::Cancelled, QStringLiteral("cancelled")));
        QCOMPARE(r->ends(), 1);
        m_server.setScript(RewriteServer::chunks({"ok"}));
    }

    // The transport going away mid-transfer calls nothing more, and a task that outlives it
    // can still be cancelled.
    void destroyedWithATransferRunning()
    {
        auto transport = std::make_unique<CurlHttpTransport>();
        m_server.enqueueScript(RewriteServer::stallAfter({"a"}, 60000));
        auto r = std::make_shared<Recorder>();
        auto task = transport->start(post(m_server.baseUrl() + "/d"), r);
        QTRY_VERIFY_WITH_TIMEOUT(!r->body().isEmpty(), waitMs);
        transport.reset();
        task->cancel();
        QCOMPARE(r->ends(), 0);
        QCOMPARE(r->events(), QStringList{"head:200"});
    }

    void idleTimeoutWaitsForSilence_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::addColumn<QString>("end");
        const QString timedOut =
            endOf(HttpError::Kind::TimedOut, CurlHttpTransport::timedOutDescription);
        QTest::newRow("no answer") << RewriteServer::neverAnswer() << timedOut;
        QTest::newRow("silence after a chunk")
            << RewriteServer::stallAfter({"a"}, 5000) << timedOut;
        QTest::newRow("short pauses adding up to more")
            << RewriteServer::chunks({"1", "2", "3", "4", "5", "6"}, 400)
            << QStringLiteral("end:ok");
    }
    void idleTimeoutWaitsForSilence()
    {
        QFETCH(RewriteServer::Script, script);
        QFETCH(QString, end);
        m_server.enqueueScript(script);
        auto r = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/i"), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events().constLast(), end);
    }
};

QTEST_GUILESS_MAIN(TestCurlTransport)
#include "tst_curltransport.moc"
