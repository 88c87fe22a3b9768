// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The rewrite client end to end against the loopback server: the request as the server
// receives it, every way a reply can end, the idle timeout and cancelling.

#include "platform/Platform.h"
#include "platform/fake/Fakes.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/http/HttpCommon.h"
#include "platform/qt/QtMainQueue.h"
#include "popup/PopupViewModel.h"
#include "rewrite/HumanizeService.h"
#include "store/StorageManager.h"
#include "support/RewriteServer.h"
#include "support/StdoutCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <unistd.h>

using platform::HttpError;
using testsupport::RewriteServer;
using testsupport::StdoutCapture;

namespace {

// Passes transfers through to the real transport and notes on the main thread when each one
// has ended, after everything its handler posted there: from then on it can call nothing.
class ObservedTransport final : public platform::HttpTransport {
public:
    explicit ObservedTransport(platform::HttpTransport& inner) : m_inner(inner) {}

    struct Ended {
        std::optional<HttpError> error;
    };
    QList<Ended> ended; // main thread
    QList<platform::HttpRequest> started;
    std::atomic<int> chunksSeen{0}; // handed to a handler, counted on the network thread

    std::shared_ptr<platform::HttpTask>
    start(platform::HttpRequest request,
          std::shared_ptr<platform::HttpResponseHandler> handler) override
    {
        started.append(request);
        return m_inner.start(std::move(request),
                             std::make_shared<Forward>(std::move(handler), this));
    }

private:
    struct Forward final : platform::HttpResponseHandler {
        Forward(std::shared_ptr<platform::HttpResponseHandler> h, ObservedTransport* o)
            : inner(std::move(h)), owner(o)
        {}
        void didReceiveResponse(std::optional<int> s) override { inner->didReceiveResponse(s); }
        void didReceiveData(const QByteArray& c) override
        {
            inner->didReceiveData(c);
            ++owner->chunksSeen;
        }
        void didComplete(const std::optional<HttpError>& e) override
        {
            inner->didComplete(e);
            platform::mainQueue().async([o = owner, e] { o->ended.append({e}); });
        }
        std::shared_ptr<platform::HttpResponseHandler> inner;
        ObservedTransport* owner;
    };
    platform::HttpTransport& m_inner;
};

// Never reaches the network: for the failures found before anything is sent.
class NoTransport final : public platform::HttpTransport {
public:
    int starts = 0;
    std::shared_ptr<platform::HttpTask>
    start(platform::HttpRequest, std::shared_ptr<platform::HttpResponseHandler>) override
    {
        ++starts;
        return nullptr;
    }
};

struct Outcome {
    QStringList events;
    bool closed = false; // onComplete or onError has run
};

constexpr auto idleTimeout = std::chrono::milliseconds(1500);
constexpr int waitMs = 15000;

} // namespace

Q_DECLARE_METATYPE(RewriteServer::Script)

class TestHumanizeService : public QObject {
    Q_OBJECT

private:
    platform::QtMainQueue m_queue;
    platform::FakeCredentialStore m_credentials;
    QTemporaryDir m_dir;
    std::unique_ptr<platform::CurlHttpTransport> m_http;
    std::unique_ptr<ObservedTransport> m_observed;
    RewriteServer m_server;
    int m_settingsFiles = 0;

    std::unique_ptr<StorageManager> makeStorage(const QString& apiBase,
                                                const QString& token = QString(),
                                                const QStringList& examples = {})
    {
        const QString path =
            m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_settingsFiles));
        auto storage = std::make_unique<StorageManager>(
            std::make_unique<QSettings>(path, QSettings::IniFormat), &m_credentials, apiBase);
        storage->setApiKey(token);
        storage->setExamples(examples);
        return storage;
    }

    void run(HumanizeService& service, const QString& text, const QString& tone, Outcome* out)
    {
        service.humanize(
            text, tone, [out](const QString& t) { out->events << QStringLiteral("token:") + t; },
            [out] {
                out->events << QStringLiteral("complete");
                out->closed = true;
            },
            [out](const QString& m) {
                out->events << QStringLiteral("error:") + m;
                out->closed = true;
            });
    }

    QString v1() const { return m_server.baseUrl() + QStringLiteral("/v1"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        platform::Platform p;
        p.mainQueue = &m_queue;
        p.credentials = &m_credentials;
        platform::install(p);
        m_http = std::make_unique<platform::CurlHttpTransport>(idleTimeout);
        m_observed = std::make_unique<ObservedTransport>(*m_http);
        QVERIFY(m_server.listen());
    }

    void init()
    {
        m_observed->ended.clear();
        m_observed->started.clear();
        m_observed->chunksSeen = 0;
    }

    void sendsTheRequest_data()
    {
        QTest::addColumn<QString>("baseSuffix");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("path");

        QTest::newRow("token and samples")
            << "/v1" << true << QStringList{"My first sample.", "Second, \"quoted\"."}
            << "Hello there"
            << "natural" << 11 << "/v1/chat/completions";
        QTest::newRow("empty token: no Authorization")
            << "/v1" << false << QStringList{"One sample"} << "Hi"
            << "casual" << 2 << "/v1/chat/completions";
        QTest::newRow("no samples: empty array") << "/v1" << true << QStringList{} << "Hi"
                                                 << "punchy" << 2 << "/v1/chat/completions";
        QTest::newRow("quotes, backslashes, line breaks, non-Latin text")
            << "/v1" << true << QStringList{"a\\b", "line\nbreak\ttab"}
            << QStringLiteral("She said \"no\" \\ then\r\nleft. Привет, 世界, مرحبا, e\u0301, "
                              "👍🏽")
            << "warm" << 50 << "/v1/chat/completions";
        QTest::newRow("empty text") << "/v1" << true << QStringList{} << ""
                                    << "professional" << 0 << "/v1/chat/completions";
        QTest::newRow("base ending in a slash keeps both slashes")
            << "/v1/" << true << QStringList{} << "Hi"
            << "natural" << 2 << "/v1//chat/completions";
    }

    void sendsTheRequest()
    {
        QFETCH(QString, baseSuffix);
        QFETCH(bool, withToken);
        QFETCH(QStringList, examples);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        QFETCH(int, characters);
        QFETCH(QString, path);

        const QString token =
            withToken ? QStringLiteral("qv-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                      : QString();
        auto storage = makeStorage(m_server.baseUrl() + baseSuffix, token, examples);
        HumanizeService service(*storage, *m_observed);
        m_server.setScript(RewriteServer::tokenStream({"Hel", "lo"}, 20));
        const int before = m_server.requestCount();

        Outcome out;
        StdoutCapture capture;
        run(service, text, tone, &out);
        const QString log = capture.finish();

        QTRY_VERIFY_WITH_TIMEOUT(out.closed, waitMs);
        QCOMPARE(out.events, (QStringList{"token:Hel", "token:lo", "complete"}));
        QCOMPARE(m_server.requestCount(), before + 1);
        const RewriteServer::Request request = m_server.requests().constLast();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(QString::fromUtf8(request.path), path);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.hasHeader("Authorization"), withToken);
        const QByteArray expectedAuthorization = "Bearer " + token.toUtf8();
        if (withToken)
            QVERIFY(request.header("Authorization") == expectedAuthorization);

        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QVERIFY(doc.isObject());
        const QJsonObject body = doc.object();
        QCOMPARE(body.keys(), (QStringList{"examples", "messages", "stream", "tone"}));
        QCOMPARE(body.value("stream"), QJsonValue(true));
        QVERIFY(body.value("examples").isArray());
        QCOMPARE(body.value("examples").toVariant().toStringList(), examples);
        QCOMPARE(body.value("tone").toString(), tone);
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 1);
        const QJsonObject message = messages.at(0).toObject();
        QCOMPARE(message.keys(), (QStringList{"content", "role"}));
        QCOMPARE(message.value("role").toString(), QStringLiteral("user"));
        QCOMPARE(message.value("content").toString(),
                 QStringLiteral("Rewrite this in my voice:\n\n") + text);
        // Compact: the same document written compactly has the same length.
        QCOMPARE(doc.toJson(QJsonDocument::Compact).size(), request.body.size());

        // The observed transport saw the request's idle timeout before the test override.
        QCOMPARE(m_observed->started.constLast().idleTimeout.count(), 60000);

        const QString url = m_server.baseUrl() + path;
        QStringList expectedLog{
            "🚀 [HumanizeService] Starting humanize request...",
            QStringLiteral("📝 [HumanizeService] Text length: %1, Tone: %2")
                .arg(characters)
                .arg(tone),
        };
        if (withToken)
            expectedLog << "🔑 [HumanizeService] Using the stored API token";
        expectedLog << "📤 [HumanizeService] Request prepared, sending to: " + url;
        // The service's own lines: the reply's reader may already log on its thread.
        QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeIf(
            [](const QString& l) { return !l.contains(QLatin1String("[HumanizeService]")); });
        // Were the token in the log, the failure message would show a placeholder, not the token.
        QString shown = lines.join(QLatin1Char('\n'));
        if (withToken) {
            QVERIFY2(!log.contains(token), "a log line carries the token");
            shown.replace(token, QStringLiteral("<token>"));
        }
        QCOMPARE(shown, expectedLog.join('\n'));
    }

    void replyEndings_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("endKind"); // -1 ended normally, else HttpError::Kind

        const int normal = -1;
        const int failed = int(HttpError::Kind::Failed);
        const int timedOut = int(HttpError::Kind::TimedOut);
        const QString timeout = QStringLiteral("error:") + platform::http::timedOutDescription();

        QTest::newRow("401 whole-body invalid key")
            << RewriteServer::wholeBodyError("invalid_request_error", "Invalid API key provided.",
                                             401)
            << QStringList{"error:Invalid API key. Please check your token in Settings."} << normal;
        QTest::newRow("401 with another error")
            << RewriteServer::wholeBodyError("authentication_error", "Token expired", 401)
            << QStringList{"error:Token expired"} << normal;
        QTest::newRow("400 whole-body error")
            << RewriteServer::wholeBodyError("invalid_request_error", "Text too long", 400)
            << QStringList{"error:Text too long"} << normal;
        QTest::newRow("error object in the stream, tokens after it")
            << RewriteServer::chunks({RewriteServer::tokenEvent("a"),
                                      RewriteServer::errorEvent("server_error", "Overloaded"),
                                      RewriteServer::tokenEvent("b"), RewriteServer::doneEvent()},
                                     10)
            << QStringList{"token:a", "error:Overloaded", "token:b"} << normal;
        QTest::newRow("empty 200")
            << RewriteServer::emptyOk() << QStringList{"error:No response received from server"}
            << normal;
        QTest::newRow("HTML 500 page")
            << RewriteServer::htmlError() << QStringList{"complete"} << normal;
        QTest::newRow("chunks cut inside characters and lines")
            << RewriteServer::chunks({"data: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3",
                                      "\xA9 \xE2\x82", "\xAC\"}}]}\r",
                                      "\n\r\ndata: [DONE]\r\n\r\n"},
                                     20)
            << QStringList{QStringLiteral("token:café €"), "complete"} << normal;
        const QString cutShort = QStringLiteral("error:") + platform::http::cutShortDescription();
        QTest::newRow("connection dropped inside a chunk")
            << RewriteServer::dropAfter({"a"}) << QStringList{"token:a", cutShort} << failed;
        QTest::newRow("connection closed between two chunks")
            << RewriteServer::cutAfter({"a", "b"}) << QStringList{"token:a", "token:b", cutShort}
            << failed;
        QTest::newRow("connection closed after the [DONE] event, before the last chunk")
            << RewriteServer::chunks({RewriteServer::tokenEvent("a"), RewriteServer::doneEvent()})
                   .pause(50)
                   .cut()
            << QStringList{"token:a", cutShort} << failed;
        QTest::newRow("connection closed after the head")
            << RewriteServer::Script().head().pause(50).cut() << QStringList{cutShort} << failed;
        QTest::newRow("stall longer than the idle timeout")
            << RewriteServer::stallAfter({"a"}, 3 * int(idleTimeout.count()))
            << QStringList{"token:a", timeout} << timedOut;
        QTest::newRow("accepts and never answers")
            << RewriteServer::neverAnswer() << QStringList{timeout} << timedOut;
        // Pauses shorter than the idle timeout that add up to more than it.
        QTest::newRow("slow stream within the idle timeout")
            << RewriteServer::tokenStream({"1", "2", "3", "4", "5", "6", "7"},
                                          int(idleTimeout.count()) / 5)
            << QStringList{"token:1", "token:2", "token:3", "token:4",
                           "token:5", "token:6", "token:7", "complete"}
            << normal;
    }

    void replyEndings()
    {
        QFETCH(RewriteServer::Script, script);
        QFETCH(QStringList, expected);
        QFETCH(int, endKind);

        auto storage = makeStorage(v1(), QStringLiteral("qv-") + QUuid::createUuid().toString());
        HumanizeService service(*storage, *m_observed);
        m_server.setScript(script);
        Outcome out;
        run(service, QStringLiteral("Some text"), QStringLiteral("natural"), &out);

        QTRY_COMPARE_WITH_TIMEOUT(m_observed->ended.size(), 1, waitMs);
        const std::optional<HttpError> error = m_observed->ended.constFirst().error;
        QCOMPARE(error ? int(error->kind) : -1, endKind);
        if (error && error->kind == HttpError::Kind::Failed) {
            // The transport's own words reach the user.
            QVERIFY(!error->description.isEmpty());
            QCOMPARE(out.events.constLast(), QStringLiteral("error:") + error->description);
        }
        QCOMPARE(out.events, expected);
    }

    // While the keyring has not given the token (a locked one waits for the user), nothing
    // goes out: a request then would carry no token. A newer request replaces a waiting one,
    // which then calls nothing; the latest goes out with the token once it is known.
    void waitsForTheTokenBeforeSending()
    {
        platform::FakeCredentialStore held;
        const QString token = QStringLiteral("qv-") + QUuid::createUuid().toString();
        held.items.insert(QLatin1String(StorageManager::credentialAccount), token);
        held.hold = true;
        StorageManager storage(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("held.ini")),
                                        QSettings::IniFormat),
            &held, v1());
        HumanizeService service(storage, *m_observed);
        m_server.setScript(RewriteServer::tokenStream({"ok"}));
        const int before = m_server.requestCount();
        Outcome first, second;
        run(service, QStringLiteral("first text"), QStringLiteral("natural"), &first);
        run(service, QStringLiteral("second text"), QStringLiteral("warm"), &second);
        QCoreApplication::processEvents();
        QVERIFY(m_observed->started.isEmpty());

        held.answerHeld();
        QTRY_VERIFY_WITH_TIMEOUT(second.closed, waitMs);
        QCOMPARE(second.events, (QStringList{"token:ok", "complete"}));
        QVERIFY(first.events.isEmpty());
        QCOMPARE(m_server.requestCount(), before + 1);
        const RewriteServer::Request request = m_server.requests().constLast();
        QVERIFY(request.header("Authorization") == "Bearer " + token.toUtf8());
        QVERIFY(request.body.contains("second text"));
        QVERIFY(request.body.contains("\"warm\""));
    }

    // The popup's model on the real client: a reply whose connection closes between two
    // chunks ends in an error, and the text received so far stays.
    void cutReplyEndsThePopupInAnError()
    {
        auto storage = makeStorage(v1(), QStringLiteral("qv-") + QUuid::createUuid().toString());
        HumanizeService service(*storage, *m_observed);
        PopupViewModel::Wiring wiring;
        wiring.rewrite = [&service](const QString& text, const QString& tone,
                                    PopupViewModel::Callbacks cb) {
            service.humanize(text, tone, std::move(cb.onToken), std::move(cb.onComplete),
                             std::move(cb.onError));
        };
        m_server.setScript(RewriteServer::cutAfter({"The first", " half"}));
        PopupViewModel vm(QStringLiteral("Some text"), wiring);
        vm.run();
        QTRY_COMPARE_WITH_TIMEOUT(vm.state(), PopupViewModel::State::Error, waitMs);
        QCOMPARE(vm.errorMessage(), platform::http::cutShortDescription());
        QCOMPARE(vm.resultText(), QStringLiteral("The first half"));
        QVERIFY(vm.hasResult()); // Copy and Replace work on what arrived
    }

    void connectionRefused()
    {
        quint16 closedPort;
        {
            RewriteServer gone;
            QVERIFY(gone.listen());
            closedPort = gone.port();
        }
        auto storage = makeStorage(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort));
        HumanizeService service(*storage, *m_observed);
        Outcome out;
        run(service, QStringLiteral("x"), QStringLiteral("natural"), &out);
        QTRY_COMPARE_WITH_TIMEOUT(m_observed->ended.size(), 1, waitMs);
        const std::optional<HttpError> error = m_observed->ended.constFirst().error;
        QVERIFY(error);
        QCOMPARE(int(error->kind), int(HttpError::Kind::Failed));
        QCOMPARE(out.events, QStringList{QStringLiteral("error:") + error->description});
        QCOMPARE(error->description, QStringLiteral("Connection refused"));
    }

    // A second request cancels the first: the first then calls nothing more, not even for
    // what it had already queued on the main thread, and its transfer ends as cancelled, not
    // as a timeout.
    void secondRequestCancelsFirst()
    {
        auto storage = makeStorage(v1());
        HumanizeService service(*storage, *m_observed);
        RewriteServer::Script first;
        first.head()
            .chunk(RewriteServer::tokenEvent(QStringLiteral("first")))
            .pause(100)
            .chunk(RewriteServer::tokenEvent(QStringLiteral("queued")))
            .pause(60000);
        m_server.enqueueScript(first);
        m_server.enqueueScript(RewriteServer::tokenStream({"second"}));

        Outcome one, two;
        run(service, QStringLiteral("one"), QStringLiteral("natural"), &one);
        QTRY_COMPARE_WITH_TIMEOUT(one.events, QStringList{"token:first"}, waitMs);
        // Without letting the main thread run: the second token reaches the reply reader,
        // which queues its callback there.
        const QDeadlineTimer deadline(waitMs);
        while (m_observed->chunksSeen < 2 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QCOMPARE(m_observed->chunksSeen.load(), 2);
        run(service, QStringLiteral("two"), QStringLiteral("casual"), &two);
        QTRY_VERIFY_WITH_TIMEOUT(two.closed, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_observed->ended.size(), 2, waitMs);

        QCOMPARE(two.events, (QStringList{"token:second", "complete"}));
        QCOMPARE(one.events, QStringList{"token:first"});
        bool firstCancelled = false;
        for (const auto& e : std::as_const(m_observed->ended))
            firstCancelled =
                firstCancelled || (e.error && e.error->kind == HttpError::Kind::Cancelled);
        QVERIFY(firstCancelled);
    }

    // Found before anything is sent: onError runs before humanize returns, nothing goes out.
    void failsBeforeSending_data()
    {
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<QString>("expectedLog");
        const QString invalid = QStringLiteral("Invalid API URL");
        QTest::newRow("space in the host")
            << "http://exa mple.com/v1"
            << "x" << invalid
            << "❌ [HumanizeService] Invalid API URL: http://exa mple.com/v1/chat/completions";
        QTest::newRow("unterminated IPv6 host")
            << "http://[::1/v1"
            << "x" << invalid
            << "❌ [HumanizeService] Invalid API URL: http://[::1/v1/chat/completions";
        QTest::newRow("relative base")
            << "v1"
            << "x" << invalid << "❌ [HumanizeService] Invalid API URL: v1/chat/completions";
        QTest::newRow("not a web address")
            << "file:///tmp"
            << "x" << invalid
            << "❌ [HumanizeService] Invalid API URL: file:///tmp/chat/completions";
        QTest::newRow("lone surrogate in the text")
            << "http://127.0.0.1:1/v1" << QString(QChar(0xD800)) + "abc"
            << "Failed to prepare request"
            << "❌ [HumanizeService] Failed to serialize request body: the text holds a lone UTF-16 "
               "surrogate at index 0";
    }

    void failsBeforeSending()
    {
        QFETCH(QString, apiBase);
        QFETCH(QString, text);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedLog);
        auto storage = makeStorage(apiBase, QStringLiteral("qv-") + QUuid::createUuid().toString());
        NoTransport none;
        HumanizeService service(*storage, none);
        Outcome out;
        StdoutCapture capture;
        run(service, text, QStringLiteral("natural"), &out);
        const QString log = capture.finish();
        QCOMPARE(out.events, QStringList{QStringLiteral("error:") + expectedError});
        QCOMPARE(none.starts, 0);
        QVERIFY(log.endsWith(expectedLog + '\n'));
    }

    // The token goes out in its header and nowhere else: not in any log line of the whole
    // exchange, even when the server echoes it back.
    void tokenStaysOutOfTheLog()
    {
        const QString token = QStringLiteral("qv-") + QUuid::createUuid().toString(QUuid::Id128);
        auto storage = makeStorage(v1(), token);
        HumanizeService service(*storage, *m_observed);
        const QString echoed = QStringLiteral("Incorrect API key provided: ") + token;
        m_server.setScript(RewriteServer::wholeBodyError("invalid_request_error", echoed, 401));
        Outcome out;
        QString log;
        {
            StdoutCapture capture;
            run(service, QStringLiteral("text"), QStringLiteral("natural"), &out);
            const QDeadlineTimer deadline(waitMs);
            while (m_observed->ended.isEmpty() && !deadline.hasExpired())
                QTest::qWait(10);
            log = capture.finish();
        }
        QCOMPARE(m_observed->ended.size(), 1);
        QVERIFY(log.contains(QStringLiteral("🔐 [StreamDelegate] Authentication error detected")));
        bool leaked = false;
        for (qsizetype i = 0; i + 8 <= token.size(); ++i)
            leaked = leaked || log.contains(token.mid(i, 8));
        QVERIFY2(!leaked, "a log line carries part of the token");
        const QStringList expected{QStringLiteral("error:") + echoed};
        QVERIFY(out.events == expected); // QCOMPARE would print the token on failure
    }
};

QTEST_GUILESS_MAIN(TestHumanizeService)
#include "tst_humanizeservice.moc"
