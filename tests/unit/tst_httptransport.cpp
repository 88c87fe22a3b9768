// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The Linux HTTP transport (libcurl) against loopback servers: what a handler receives, in
// which order and on which thread, what the server sees, how redirects are followed (within
// the origin only), how a proxy set in the environment is used, how a transfer ends.

#include "platform/http/CurlHttpTransport.h"
#include "platform/http/HttpCommon.h"
#include "support/RecordingHandler.h"
#include "support/RewriteServer.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>
#include <QThread>

using platform::CurlHttpTransport;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpTransport;
using testsupport::failed;
using testsupport::post;
using testsupport::Recorder;
using testsupport::RewriteServer;
namespace http = platform::http;

namespace {

constexpr int waitMs = 15000;

std::unique_ptr<HttpTransport>
makeTransport(std::optional<std::chrono::milliseconds> idle = std::chrono::milliseconds(1500))
{
    return std::make_unique<CurlHttpTransport>(idle);
}

// A loopback port nothing listens on.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

Q_DECLARE_METATYPE(RewriteServer::Script)

class TestHttpTransport : public QObject {
    Q_OBJECT

    RewriteServer m_server;
    RewriteServer m_other; // another origin: another port
    std::unique_ptr<HttpTransport> m_http;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        QVERIFY(m_other.listen());
        m_http = makeTransport();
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
        QCOMPARE(r->events(), QStringList{failed(http::tooManyRedirectsDescription())});
        QCOMPARE(m_server.requestCount(), before + 1 + http::maxRedirects);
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
            QCOMPARE(end,
                     testsupport::endOf(HttpError::Kind::Cancelled, http::cancelledDescription));
        QCOMPARE(r->ends(), 1);
        m_server.setScript(RewriteServer::chunks({"ok"}));
    }

    // The transport going away mid-transfer calls nothing more, and a task that outlives it
    // can still be cancelled.
    void destroyedWithATransferRunning()
    {
        auto transport = makeTransport(std::nullopt);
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
            testsupport::endOf(HttpError::Kind::TimedOut, http::timedOutDescription());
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

    // What the server sees: the same request, whichever transport sent it.
    void requestAsSent_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("POST with a JSON body")
            << QByteArray("POST") << "/v1/chat?stream=1" << QByteArray(R"({"text":"héllo"})");
        QTest::newRow("POST with an empty body") << QByteArray("POST") << "/empty" << QByteArray();
        // Far more than a socket buffer takes at once: sent as the socket drains.
        QTest::newRow("POST with a 16 MiB body")
            << QByteArray("POST") << "/large" << QByteArray(16 * 1024 * 1024, 'x');
        QTest::newRow("GET") << QByteArray("GET") << "/v1/version" << QByteArray();
    }
    void requestAsSent()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        HttpRequest request = post(m_server.baseUrl() + path, body);
        request.method = method;
        if (method == "GET")
            request.headers.removeFirst(); // no Content-Type
        auto r = std::make_shared<Recorder>();
        m_http->start(request, r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events().constLast(), QStringLiteral("end:ok"));
        const RewriteServer::Request seen = m_server.requests().constLast();
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.path, path.toUtf8());
        QCOMPARE(seen.header("Host"),
                 QByteArray("127.0.0.1:" + QByteArray::number(m_server.port())));
        QCOMPARE(seen.header("Authorization"), QByteArray("Bearer secret-token"));
        QCOMPARE(seen.hasHeader("Content-Type"), method == "POST");
        QCOMPARE(seen.hasHeader("Content-Length"), method == "POST");
        if (method == "POST")
            QCOMPARE(seen.header("Content-Length"), QByteArray::number(body.size()));
        QVERIFY(!seen.hasHeader("Expect"));
        QCOMPARE(seen.body, body);
    }

    // A line break in a header (a token pasted with one) would let it write headers of its
    // own: nothing goes out.
    void headerWithALineBreakIsNotSent_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("CR LF in the token")
            << QByteArray("Authorization") << QByteArray("Bearer abc\r\nX-Injected: 1");
        QTest::newRow("a bare LF") << QByteArray("Authorization") << QByteArray("Bearer abc\ndef");
        QTest::newRow("a NUL") << QByteArray("Authorization") << QByteArray("Bearer abc\0def", 14);
        QTest::newRow("in the name") << QByteArray("X-A\r\nX-B") << QByteArray("1");
    }
    void headerWithALineBreakIsNotSent()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        const qsizetype before = m_server.requests().size();
        HttpRequest request = post(m_server.baseUrl() + "/v1/chat/completions");
        request.headers.append({name, value});
        auto r = std::make_shared<Recorder>();
        m_http->start(request, r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), QStringList{failed(http::unsendableHeaderDescription())});
        // A request sent after it still goes out: the server saw that one, and only that one.
        auto next = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/after"), next);
        QTRY_COMPARE_WITH_TIMEOUT(next->ends(), 1, waitMs);
        QCOMPARE(m_server.requests().size(), before + 1);
        QCOMPARE(m_server.requests().constLast().path, QByteArray("/after"));
    }

    // How the reply's framing ends a transfer: whole when its length or its last chunk came,
    // without waiting for the connection to close; cut short when the connection closed
    // before; nothing, or something other than HTTP, as errors of their own.
    void replyFraming_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("body");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
        const QStringList whole{"head:200", "end:ok"};
        const QStringList cut{"head:200", failed(http::cutShortDescription())};
        QTest::newRow("Content-Length, then the close")
            << RewriteServer::Script().raw(ok + "Content-Length: 5\r\n\r\nhello") << whole
            << QByteArray("hello");
        QTest::newRow("Content-Length, the connection kept open")
            << RewriteServer::Script().raw(ok + "Content-Length: 5\r\n\r\nhello").hang() << whole
            << QByteArray("hello");
        QTest::newRow("chunked, the connection kept open")
            << RewriteServer::Script().raw(chunked + "5\r\nhello\r\n0\r\n\r\n").hang() << whole
            << QByteArray("hello");
        QTest::newRow("chunk extensions and trailers")
            << RewriteServer::Script()
                   .raw(chunked + "5;name=value\r\nhello\r\n")
                   .pause(30)
                   .raw("6\r\n world\r\n0\r\nX-Checksum: 1\r\n\r\n")
                   .hang()
            << whole << QByteArray("hello world");
        QTest::newRow("no length: the body runs until the close")
            << RewriteServer::Script().raw("HTTP/1.0 200 OK\r\n\r\nall ").pause(30).raw("of it")
            << whole << QByteArray("all of it");
        QTest::newRow("head split across writes") << RewriteServer::Script()
                                                         .raw("HT")
                                                         .pause(30)
                                                         .raw("TP/1.1 200 OK\r\nContent-Le")
                                                         .pause(30)
                                                         .raw("ngth: 2\r\n\r\nok")
                                                  << whole << QByteArray("ok");
        QTest::newRow("an interim 100 Continue before the reply")
            << RewriteServer::Script().raw("HTTP/1.1 100 Continue\r\n\r\n" + ok +
                                           "Content-Length: 2\r\n\r\nok")
            << whole << QByteArray("ok");
        QTest::newRow("204 has no body")
            << RewriteServer::Script().raw("HTTP/1.1 204 No Content\r\n\r\n").hang()
            << QStringList{"head:204", "end:ok"} << QByteArray();
        QTest::newRow("an error status and its body")
            << RewriteServer::Script().raw(
                   "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy")
            << QStringList{"head:503", "end:ok"} << QByteArray("busy");
        QTest::newRow("shorter than its Content-Length")
            << RewriteServer::Script().raw(ok + "Content-Length: 20\r\n\r\nhello") << cut
            << QByteArray("hello");
        QTest::newRow("chunked, closed between two chunks")
            << RewriteServer::Script().head().chunk("one").pause(50).cut() << cut
            << QByteArray("one");
        QTest::newRow("chunked, closed inside a chunk")
            << RewriteServer::Script().raw(chunked + "a\r\nhello").pause(50) << cut
            << QByteArray("hello");
        QTest::newRow("closed without an answer")
            << RewriteServer::Script().raw({})
            << QStringList{failed(http::nothingReceivedDescription())} << QByteArray();
        QTest::newRow("an answer that is not HTTP")
            << RewriteServer::Script().raw("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n").hang()
            << QStringList{failed(http::notHttpDescription())} << QByteArray();
    }
    void replyFraming()
    {
        QFETCH(RewriteServer::Script, script);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, body);
        m_server.enqueueScript(script);
        auto r = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/f"), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), events);
        QCOMPARE(r->body(), body);
    }

    // A body far larger than any buffer arrives whole, in order.
    void largeBody_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::addColumn<QByteArray>("body");
        QByteArray pattern;
        for (int i = 0; pattern.size() < 1024 * 1024; ++i)
            pattern += QByteArray::number(i) + ' ';
        pattern.truncate(1024 * 1024);
        const QByteArray big = pattern.repeated(16);
        QTest::newRow("16 MiB with a Content-Length")
            << RewriteServer::Script().raw("HTTP/1.1 200 OK\r\nContent-Length: " +
                                           QByteArray::number(big.size()) + "\r\n\r\n" + big)
            << big;
        RewriteServer::Script chunks;
        chunks.head(200, "application/octet-stream");
        for (int i = 0; i < 16; ++i)
            chunks.chunk(pattern);
        QTest::newRow("16 MiB in 1 MiB chunks") << chunks << big;
    }
    void largeBody()
    {
        QFETCH(RewriteServer::Script, script);
        QFETCH(QByteArray, body);
        m_server.enqueueScript(script);
        auto r = std::make_shared<Recorder>();
        m_http->start(post(m_server.baseUrl() + "/big"), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), (QStringList{"head:200", "end:ok"}));
        QCOMPARE(r->body().size(), body.size());
        QVERIFY(r->body() == body);
    }

    // A proxy set in the environment carries the request, unless no_proxy (or NO_PROXY when
    // no_proxy is unset) names the host.
    void proxyFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("proxyVariable");
        QTest::addColumn<QByteArray>("noProxyVariable"); // empty: none set
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<bool>("proxied");
        QTest::newRow("http_proxy")
            << QByteArray("http_proxy") << QByteArray() << QByteArray() << true;
        QTest::newRow("all_proxy")
            << QByteArray("all_proxy") << QByteArray() << QByteArray() << true;
        QTest::newRow("no_proxy names the address")
            << QByteArray("http_proxy") << QByteArray("no_proxy") << QByteArray("127.0.0.1")
            << false;
        QTest::newRow("NO_PROXY names the address")
            << QByteArray("http_proxy") << QByteArray("NO_PROXY") << QByteArray("127.0.0.1")
            << false;
        QTest::newRow("no_proxy names another host")
            << QByteArray("http_proxy") << QByteArray("no_proxy") << QByteArray("example.com")
            << true;
    }
    void proxyFromTheEnvironment()
    {
        QFETCH(QByteArray, proxyVariable);
        QFETCH(QByteArray, noProxyVariable);
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, proxied);
        RewriteServer proxy;
        QVERIFY(proxy.listen());
        qputenv(proxyVariable.constData(), proxy.baseUrl().toUtf8());
        if (!noProxyVariable.isEmpty())
            qputenv(noProxyVariable.constData(), noProxy);
        const auto restore = qScopeGuard([&] {
            qunsetenv(proxyVariable.constData());
            if (!noProxyVariable.isEmpty())
                qunsetenv(noProxyVariable.constData());
        });
        proxy.setScript(RewriteServer::chunks({"by proxy"}));
        if (!proxied)
            m_server.enqueueScript(RewriteServer::chunks({"direct"}));
        const int before = m_server.requestCount();
        auto r = std::make_shared<Recorder>();
        const QString url = m_server.baseUrl() + "/proxied";
        m_http->start(post(url), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), (QStringList{"head:200", "end:ok"}));
        if (proxied) {
            QCOMPARE(r->body(), QByteArray("by proxy"));
            QCOMPARE(proxy.requests().constLast().path, url.toUtf8()); // the form sent to a proxy
            QCOMPARE(m_server.requestCount(), before);
        } else {
            QCOMPARE(r->body(), QByteArray("direct"));
            QCOMPARE(proxy.requestCount(), 0);
        }
    }

    // Where the request cannot go out, the user reads why.
    void unreachable_data()
    {
        QTest::addColumn<QString>("url"); // %1: the server's port, %2: a port without one
        QTest::addColumn<QString>("end");
        QTest::newRow("nothing listens on the port")
            << "http://127.0.0.1:%2/x" << failed(QStringLiteral("Connection refused"));
        QTest::newRow("a name that does not resolve")
            << "http://quorvel-test.invalid/x"
            << failed(http::hostNotFoundDescription(QStringLiteral("quorvel-test.invalid")));
        QTest::newRow("a name that resolves") << "http://localhost:%1/x"
                                              << "end:ok";
    }
    void unreachable()
    {
        QFETCH(QString, url);
        QFETCH(QString, end);
        const quint16 closed = closedPort();
        QVERIFY(closed != 0);
        m_server.enqueueScript(RewriteServer::chunks({"here"}));
        auto r = std::make_shared<Recorder>();
        url.replace(QLatin1String("%1"), QString::number(m_server.port()));
        url.replace(QLatin1String("%2"), QString::number(closed));
        m_http->start(post(url), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events().constLast(), end);
        if (end != QLatin1String("end:ok"))
            QCOMPARE(r->events().size(), 1);
        m_server.setScript(RewriteServer::chunks({"ok"}));
    }
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httptransport.moc"
