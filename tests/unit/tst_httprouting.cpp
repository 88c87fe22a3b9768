// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Which Linux transport a request goes to, and what that spares the process: plain http://
// over the plain one, without libcurl; https://, and http:// that must go through a proxy, to
// libcurl.

#include "platform/linux/RoutingHttpTransport.h"
#include "support/RecordingHandler.h"
#include "support/RewriteServer.h"

#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QTest>

using platform::RoutingHttpTransport;
using testsupport::post;
using testsupport::Recorder;
using testsupport::RewriteServer;

namespace {

constexpr int waitMs = 15000;

// Whether a library whose file name starts with this is mapped into this process.
bool mapped(const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        if (slash >= 0 && line.mid(slash + 1).startsWith(library))
            return true;
    }
    return false;
}

using Environment = QMap<QByteArray, QByteArray>;

} // namespace

Q_DECLARE_METATYPE(RoutingHttpTransport::Route)
Q_DECLARE_METATYPE(Environment)

class TestHttpRouting : public QObject {
    Q_OBJECT

    RewriteServer m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    // What the plain transport is for: a process that sent http:// requests (the version
    // check, rewrites through the local server) carries no libcurl and no TLS library. First
    // in this file, before the proxied request brings libcurl in.
    void plainRequestLeavesLibcurlOut()
    {
        QVERIFY2(!mapped("libcurl"), "libcurl was mapped before any request was sent");
        RoutingHttpTransport routed;
        m_server.enqueueScript(RewriteServer::chunks({"plain"}));
        auto r = std::make_shared<Recorder>();
        routed.start(post(m_server.baseUrl() + "/plain"), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), (QStringList{"head:200", "end:ok"}));
        for (const char* library : {"libcurl", "libssl", "libgnutls", "libnghttp2", "libssh2"})
            QVERIFY2(!mapped(library), library);
    }

    // Which transport a request goes to: plain http:// over the plain one; https://, and
    // http:// that must go through a proxy, to libcurl.
    void route_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<RoutingHttpTransport::Route>("route");
        using Route = RoutingHttpTransport::Route;
        const QString api = QStringLiteral("http://api.example.com/v1");
        const QByteArray proxy = "http://proxy.internal:3128";
        QTest::newRow("http, no proxy") << api << Environment{} << Route::Plain;
        QTest::newRow("https") << "https://api.example.com/v1" << Environment{} << Route::Curl;
        QTest::newRow("https, no proxy: still libcurl")
            << "https://127.0.0.1:8443/v1" << Environment{{"no_proxy", "*"}} << Route::Curl;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            QTest::addRow("http, %s set", name) << api << Environment{{name, proxy}} << Route::Curl;
        QTest::newRow("http_proxy set empty")
            << api << Environment{{"http_proxy", ""}} << Route::Plain;
        QTest::newRow("only https_proxy set")
            << api << Environment{{"https_proxy", proxy}} << Route::Plain;
        const auto withNoProxy = [&](const QByteArray& noProxy) {
            return Environment{{"http_proxy", proxy}, {"no_proxy", noProxy}};
        };
        QTest::newRow("no_proxy names the host")
            << api << withNoProxy("api.example.com") << Route::Plain;
        QTest::newRow("no_proxy names its domain")
            << api << withNoProxy("example.com") << Route::Plain;
        QTest::newRow("no_proxy names its domain with a dot")
            << api << withNoProxy(".example.com") << Route::Plain;
        QTest::newRow("a dotted no_proxy entry covers the domain itself")
            << "http://example.com/" << withNoProxy(".example.com") << Route::Plain;
        QTest::newRow("no_proxy: a name's mere tail is not its domain")
            << api << withNoProxy("ample.com") << Route::Curl;
        QTest::newRow("no_proxy: another host")
            << api << withNoProxy("other.example.com") << Route::Curl;
        QTest::newRow("no_proxy *") << api << withNoProxy("*") << Route::Plain;
        QTest::newRow("no_proxy list, spaces and case")
            << api << withNoProxy("localhost, EXAMPLE.COM") << Route::Plain;
        QTest::newRow("no_proxy entry with a port: left to libcurl")
            << api << withNoProxy("api.example.com:80") << Route::Curl;
        QTest::newRow("no_proxy names the address")
            << "http://127.0.0.1:47631/v1" << withNoProxy("127.0.0.1") << Route::Plain;
        QTest::newRow("no_proxy address range: left to libcurl")
            << "http://127.0.0.1:47631/v1" << withNoProxy("127.0.0.0/8") << Route::Curl;
        QTest::newRow("no_proxy: an address's tail is no domain")
            << "http://10.0.0.1/" << withNoProxy("0.0.1") << Route::Curl;
        QTest::newRow("no_proxy names an IPv6 address")
            << "http://[::1]:47631/v1" << withNoProxy("[::1]") << Route::Plain;
        QTest::newRow("NO_PROXY when no_proxy is unset")
            << api << Environment{{"http_proxy", proxy}, {"NO_PROXY", "example.com"}}
            << Route::Plain;
        QTest::newRow("no_proxy set empty is the one read")
            << api
            << Environment{{"http_proxy", proxy}, {"no_proxy", ""}, {"NO_PROXY", "example.com"}}
            << Route::Curl;
    }
    void route()
    {
        QFETCH(QString, url);
        QFETCH(Environment, environment);
        QFETCH(RoutingHttpTransport::Route, route);
        const auto lookup = [&](const char* name) -> std::optional<QByteArray> {
            if (!environment.contains(name))
                return std::nullopt;
            return environment.value(name);
        };
        QCOMPARE(RoutingHttpTransport::routeFor(QUrl(url), lookup), route);
    }

    // With a proxy set, an http:// request goes to libcurl, which sends it to the proxy.
    void proxiedRequestGoesThroughTheProxy()
    {
        RewriteServer proxy;
        QVERIFY(proxy.listen());
        qputenv("http_proxy", proxy.baseUrl().toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("http_proxy"); });
        proxy.setScript(RewriteServer::chunks({"by proxy"}));
        const int before = m_server.requestCount();
        RoutingHttpTransport routed(std::chrono::milliseconds(1500));
        auto r = std::make_shared<Recorder>();
        const QString url = m_server.baseUrl() + "/proxied";
        routed.start(post(url), r);
        QTRY_COMPARE_WITH_TIMEOUT(r->ends(), 1, waitMs);
        QCOMPARE(r->events(), (QStringList{"head:200", "end:ok"}));
        QCOMPARE(r->body(), QByteArray("by proxy"));
        QCOMPARE(proxy.requests().constLast().path, url.toUtf8()); // the form sent to a proxy
        QCOMPARE(m_server.requestCount(), before);
    }
};

QTEST_GUILESS_MAIN(TestHttpRouting)
#include "tst_httprouting.moc"
