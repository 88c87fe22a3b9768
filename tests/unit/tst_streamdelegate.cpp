// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The reply half of the rewrite client: bytes in, callbacks and log lines out. The delegate
// is driven here as the transport drives it, with the main queue on a virtual clock, so the
// order of every callback is exact.

#include "platform/Platform.h"
#include "platform/fake/FakeMainQueue.h"
#include "rewrite/Json.h"
#include "rewrite/StreamDelegate.h"
#include "rewrite/StreamParser.h"
#include "support/StdoutCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using platform::HttpError;
using rewrite::StreamDelegate;
using rewrite::StreamParser;
using testsupport::StdoutCapture;

namespace {

QByteArray tokenLine(const QByteArray& contentJson)
{
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":" + contentJson +
           "}}]}"
           "\n\n";
}
QByteArray token(const char* text)
{
    return tokenLine(QByteArray("\"") + text + "\"");
}
QByteArray errorLine(const QByteArray& errorJson)
{
    return "data: {\"error\":" + errorJson + "}\n\n";
}

enum class End { Normal, Failed, TimedOut, Cancelled };

std::optional<HttpError> endError(End end)
{
    switch (end) {
    case End::Normal:
        return std::nullopt;
    case End::Failed:
        return HttpError{HttpError::Kind::Failed, QStringLiteral("Connection closed")};
    case End::TimedOut:
        return HttpError{HttpError::Kind::TimedOut, QStringLiteral("The request timed out.")};
    case End::Cancelled:
        return HttpError{HttpError::Kind::Cancelled, QStringLiteral("cancelled")};
    }
    return std::nullopt;
}

struct Collecting final : StreamParser::Sink {
    QStringList events;
    void token(const QString& t) override { events << QStringLiteral("token:") + t; }
    void streamError(const QString& type, const QString& m) override
    {
        events << QStringLiteral("streamError:%1:%2").arg(type, m);
    }
    void wholeBodyError(const QString& type, const QString& m) override
    {
        events << QStringLiteral("wholeBodyError:%1:%2").arg(type, m);
    }
};

} // namespace

Q_DECLARE_METATYPE(End)

class TestStreamDelegate : public QObject {
    Q_OBJECT

private:
    platform::FakeMainQueue m_queue;
    QStringList m_events;

    std::shared_ptr<StreamDelegate> makeDelegate(const QString& secret = QString())
    {
        m_events.clear();
        return std::make_shared<StreamDelegate>(
            m_queue, [this](const QString& t) { m_events << QStringLiteral("token:") + t; },
            [this] { m_events << QStringLiteral("complete"); },
            [this](const QString& m) { m_events << QStringLiteral("error:") + m; }, secret);
    }

    // The transfer as the transport delivers it, then the main queue.
    void play(StreamDelegate& d, int status, const QList<QByteArray>& chunks, End end)
    {
        d.didReceiveResponse(status);
        for (const QByteArray& c : chunks)
            d.didReceiveData(c);
        d.didComplete(endError(end));
        m_queue.drain();
    }

private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("expected");

        const QByteArray split = token("Hello");
        QTest::newRow("data line split across chunks")
            << 200 << QList<QByteArray>{split.left(30), split.mid(30)}
            << QStringList{"token:Hello", "complete"};
        const QByteArray three = token("a") + token("b") + token("c");
        const qsizetype cut = three.size() - 12;
        QTest::newRow("several lines in one chunk, partial last line waits")
            << 200 << QList<QByteArray>{three.left(cut), three.mid(cut)}
            << QStringList{"token:a", "token:b", "token:c", "complete"};
        QTest::newRow("data: without the blank is ignored")
            << 200
            << QList<QByteArray>{"data:{\"choices\":[{\"delta\":{\"content\":\"x\"}}]}"
                                 "\n\n"}
            << QStringList{"complete"};
        QTest::newRow("other event fields and comments are ignored")
            << 200
            << QList<QByteArray>{"event: message\nid: 7\nretry: 1000\n: keep-alive\n" + token("x")}
            << QStringList{"token:x", "complete"};
        QTest::newRow("empty content is an empty token")
            << 200 << QList<QByteArray>{tokenLine("\"\"")} << QStringList{"token:", "complete"};
        QTest::newRow("null content gives nothing")
            << 200 << QList<QByteArray>{tokenLine("null")} << QStringList{"complete"};
        QTest::newRow("payloads without the token path give nothing")
            << 200
            << QList<
                   QByteArray>{tokenLine("42"),
                               "data: {\"choices\":[]}\n\ndata: {\"choices\":[{\"index\":0}]}\n\n",
                               "data: {\"choices\":{\"delta\":{\"content\":\"no\"}}}\n\n"}
            << QStringList{"complete"};
        QTest::newRow("invalid JSON and non-objects are skipped")
            << 200
            << QList<QByteArray>{"data: {\"choices\":\n\ndata: [1,2]\n\ndata: \"text\"\n\n" +
                                 token("ok")}
            << QStringList{"token:ok", "complete"};
        QTest::newRow("error object in a line, tokens after it still delivered")
            << 200
            << QList<QByteArray>{token("a") +
                                 errorLine(
                                     "{\"type\":\"server_error\",\"message\":\"Overloaded\"}") +
                                 token("b")}
            << QStringList{"token:a", "error:Overloaded", "token:b"};
        QTest::newRow("error in a data line keeps the message whatever the type")
            << 200
            << QList<QByteArray>{errorLine(
                   "{\"type\":\"invalid_request_error\",\"message\":\"Invalid API key provided\"}")}
            << QStringList{"error:Invalid API key provided"};
        QTest::newRow("error without message")
            << 200 << QList<QByteArray>{errorLine("{\"type\":\"server_error\"}")}
            << QStringList{"error:Unknown error occurred"};
        QTest::newRow("error that is not an object is ignored")
            << 200
            << QList<
                   QByteArray>{"data: "
                               "{\"error\":\"busy\",\"choices\":[{\"delta\":{\"content\":\"t\"}}]}"
                               "\n\n"}
            << QStringList{"token:t", "complete"};

        const QByteArray badKey =
            "{\"error\":{\"message\":\"Invalid API key "
            "provided.\",\"type\":\"invalid_request_error\",\"code\":\"invalid_api_key\"}}";
        QTest::newRow("whole-body invalid key in one chunk")
            << 401 << QList<QByteArray>{badKey}
            << QStringList{"error:" + StreamDelegate::invalidApiKeyMessage()};
        QTest::newRow("whole-body invalid key in several chunks")
            << 401 << QList<QByteArray>{badKey.left(9), badKey.mid(9, 20), badKey.mid(29)}
            << QStringList{"error:" + StreamDelegate::invalidApiKeyMessage()};
        QTest::newRow("whole-body error pretty-printed in one chunk")
            << 401
            << QList<QByteArray>{"{\n  \"error\": {\n    \"type\": \"invalid_request_error\",\n"
                                 "    \"message\": \"Invalid API key\"\n  }\n}\n"}
            << QStringList{"error:" + StreamDelegate::invalidApiKeyMessage()};
        QTest::newRow("whole-body error of another type keeps its message")
            << 429
            << QList<QByteArray>{"{\"error\":{\"type\":\"rate_limit_error\",\"message\":\"Invalid "
                                 "API key\"}}"}
            << QStringList{"error:Invalid API key"};
        QTest::newRow("whole-body invalid_request_error without the phrase keeps its message")
            << 400
            << QList<QByteArray>{"{\"error\":{\"type\":\"invalid_request_error\",\"message\":"
                                 "\"invalid api key\"}}"}
            << QStringList{"error:invalid api key"};
        QTest::newRow("whole-body error among nested members, the last one wins")
            << 400
            << QList<QByteArray>{"{\"detail\":[{\"a\":[1,{\"b\":\"}\"}]}],\"error\":{\"message\":"
                                 "\"first\"},"
                                 "\"error\":{\"type\":\"invalid_request_error\",\"message\":"
                                 "\"Invalid API key\","
                                 "\"param\":{\"deep\":[1,{\"x\":null}]}}}"}
            << QStringList{"error:" + StreamDelegate::invalidApiKeyMessage()};
        QTest::newRow("whole-body error under an escaped key")
            << 400 << QList<QByteArray>{"{\"\\u0065rror\":{\"message\":\"escaped key\"}}"}
            << QStringList{"error:escaped key"};
        QTest::newRow("whole-body error without message or type")
            << 500 << QList<QByteArray>{"{\"error\":{}}"}
            << QStringList{"error:Unknown error occurred"};
        QTest::newRow("a data marker cut by a chunk boundary still rules out a whole-body error")
            << 200 << QList<QByteArray>{"{\"error\":{\"message\":\"da", "ta: x\"}}"}
            << QStringList{"complete"};
        QTest::newRow("an object that is not an error is no error")
            << 200 << QList<QByteArray>{"{\"status\":\"ok\"}"} << QStringList{"complete"};
        QTest::newRow("HTML error page") << 500
                                         << QList<QByteArray>{"<html><head><title>500</title></"
                                                              "head>\n<body>{oops}</body></html>\n"}
                                         << QStringList{"complete"};
        QTest::newRow("tokens, [DONE], close")
            << 200 << QList<QByteArray>{token("Hel"), token("lo"), "data: [DONE]\n\n"}
            << QStringList{"token:Hel", "token:lo", "complete"};
        QTest::newRow("CR LF line endings")
            << 200 << QList<QByteArray>{token("a").replace("\n", "\r\n"), "data: [DONE]\r\n\r\n"}
            << QStringList{"token:a", "complete"};
        QTest::newRow("spaces and tabs around a line are trimmed")
            << 200 << QList<QByteArray>{" \t" + token("a").trimmed() + " \t\n"}
            << QStringList{"token:a", "complete"};
        QTest::newRow("a last line without line feed is never taken")
            << 200 << QList<QByteArray>{token("a") + token("b").trimmed()}
            << QStringList{"token:a", "complete"};
        QTest::newRow("a token that starts with U+FEFF keeps it")
            << 200
            << QList<QByteArray>{tokenLine("\"\xEF\xBB\xBF\xEF\xBB\xBFx\"") +
                                 tokenLine("\"\\ufeffy\"")}
            << QStringList{QStringLiteral("token:\uFEFF\uFEFFx"), QStringLiteral("token:\uFEFFy"),
                           "complete"};
        QTest::newRow("escapes in content are decoded")
            << 200
            << QList<QByteArray>{tokenLine("\"line\\nnext \\\"q\\\" \\\\ \\u00e9 \\ud83d\\ude00\"")}
            << QStringList{QStringLiteral("token:line\nnext \"q\" \\ é 😀"), "complete"};
    }

    void replies()
    {
        QFETCH(int, status);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, expected);
        auto d = makeDelegate();
        play(*d, status, chunks, End::Normal);
        QCOMPARE(m_events, expected);
    }

    void endOfTransfer_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<End>("end");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no body") << QList<QByteArray>{} << End::Normal
                                 << QStringList{"error:No response received from server"};
        QTest::newRow("transport error after tokens")
            << QList<QByteArray>{token("a")} << End::Failed
            << QStringList{"token:a", "error:Connection closed"};
        QTest::newRow("transport error after an error object gives two errors")
            << QList<QByteArray>{errorLine("{\"message\":\"Overloaded\"}")} << End::Failed
            << QStringList{"error:Overloaded", "error:Connection closed"};
        QTest::newRow("transport error without body")
            << QList<QByteArray>{} << End::Failed << QStringList{"error:Connection closed"};
        QTest::newRow("idle timeout is a transport error")
            << QList<QByteArray>{token("a")} << End::TimedOut
            << QStringList{"token:a", "error:The request timed out."};
        QTest::newRow("cancelled after tokens: no closing call")
            << QList<QByteArray>{token("a")} << End::Cancelled << QStringList{"token:a"};
        QTest::newRow("cancelled before any byte: no call at all")
            << QList<QByteArray>{} << End::Cancelled << QStringList{};
        QTest::newRow("cancelled after an error object")
            << QList<QByteArray>{errorLine("{\"message\":\"Overloaded\"}")} << End::Cancelled
            << QStringList{"error:Overloaded"};
    }

    void endOfTransfer()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(End, end);
        QFETCH(QStringList, expected);
        auto d = makeDelegate();
        play(*d, 200, chunks, end);
        QCOMPARE(m_events, expected);
    }

    // Nothing runs on the transport's thread: every callback is one block on the main queue,
    // in the order the reply produced them, the closing call last.
    void callbacksArePostedInStreamOrder()
    {
        auto d = makeDelegate();
        d->didReceiveResponse(200);
        d->didReceiveData(token("1") + token("2"));
        d->didReceiveData(errorLine("{\"message\":\"half way\"}") + token("3"));
        d->didComplete(std::nullopt);
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_queue.pending(), std::size_t(5));
        m_queue.drain();
        QCOMPARE(m_events, (QStringList{"token:1", "token:2", "error:half way", "token:3"}));
    }

    // A newer request supersedes this one: what it had already queued on the main thread,
    // and what it still produces before its cancel takes effect, reaches no callback.
    void supersededDelegateCallsNothing_data()
    {
        QTest::addColumn<int>("queuedBefore"); // chunks delivered before the supersede
        QTest::addColumn<End>("end");
        QTest::newRow("queued tokens, then cancelled") << 2 << End::Cancelled;
        QTest::newRow("queued tokens, the reply ended before the cancel") << 2 << End::Normal;
        QTest::newRow("tokens after the supersede, then a transport error") << 0 << End::Failed;
        QTest::newRow("queued error object") << 3 << End::Normal;
    }
    void supersededDelegateCallsNothing()
    {
        QFETCH(int, queuedBefore);
        QFETCH(End, end);
        const QList<QByteArray> chunks{token("a"), token("b"),
                                       errorLine("{\"message\":\"Overloaded\"}"), token("c")};
        auto d = makeDelegate();
        d->didReceiveResponse(200);
        for (int i = 0; i < queuedBefore; ++i)
            d->didReceiveData(chunks[i]);
        QVERIFY(m_queue.pending() > 0 || queuedBefore == 0);
        d->supersede();
        for (qsizetype i = queuedBefore; i < chunks.size(); ++i)
            d->didReceiveData(chunks[i]);
        d->didComplete(endError(end));
        m_queue.drain();
        QCOMPARE(m_events, QStringList{});
    }

    // The delegate may be released with its transfer before the main queue runs.
    void postedCallbacksOutliveTheDelegate()
    {
        auto d = makeDelegate();
        d->didReceiveResponse(200);
        d->didReceiveData(token("kept"));
        d->didComplete(std::nullopt);
        d.reset();
        m_queue.drain();
        QCOMPARE(m_events, (QStringList{"token:kept", "complete"}));
    }

    void logLines_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<End>("end");
        QTest::addColumn<QStringList>("expected");

        const QByteArray hi = "data: {\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}"
                              "\n\n";
        QTest::newRow("tokens and [DONE]")
            << 200 << QList<QByteArray>{hi, "data: [DONE]\n\n"} << End::Normal
            << QStringList{
                   "📡 [StreamDelegate] Response received",
                   "📡 [StreamDelegate] HTTP Status Code: 200",
                   "📦 [StreamDelegate] Received chunk: " + QString::fromUtf8(hi) + "...",
                   "📄 [StreamDelegate] Processing line: data: "
                   "{\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}",
                   "📋 [StreamDelegate] Stream JSON: "
                   "{\"choices\":[{\"delta\":{\"content\":\"Hi\"}}]}",
                   "📝 [StreamDelegate] Token received: Hi",
                   "📄 [StreamDelegate] Processing line: ",
                   "📦 [StreamDelegate] Received chunk: data: [DONE]\n\n...",
                   "📄 [StreamDelegate] Processing line: data: [DONE]",
                   "🏁 [StreamDelegate] Stream completed",
                   "📄 [StreamDelegate] Processing line: ",
                   "🔚 [StreamDelegate] Task completed - Error: none",
                   "✅ [StreamDelegate] Stream completed successfully",
               };
        const QByteArray badKey =
            "{\"error\":{\"type\":\"invalid_request_error\",\"message\":\"Invalid API key\"}}";
        QTest::newRow("401 with a whole-body error")
            << 401 << QList<QByteArray>{badKey} << End::Normal
            << QStringList{
                   "📡 [StreamDelegate] Response received",
                   "📡 [StreamDelegate] HTTP Status Code: 401",
                   "🔐 [StreamDelegate] Authentication error detected",
                   "📦 [StreamDelegate] Received chunk: " + QString::fromUtf8(badKey) + "...",
                   "❌ [StreamDelegate] Non-streaming error - Type: invalid_request_error, Message: "
                   "Invalid API key",
                   "🔚 [StreamDelegate] Task completed - Error: none",
                   "❌ [StreamDelegate] Stream completed with error (already handled)",
               };
        const QByteArray streamed = "data: {\"error\":{\"message\":\"Overloaded\"}}"
                                    "\n";
        QTest::newRow("error in a data line, then a transport error")
            << 200 << QList<QByteArray>{streamed} << End::Failed
            << QStringList{
                   "📡 [StreamDelegate] Response received",
                   "📡 [StreamDelegate] HTTP Status Code: 200",
                   "📦 [StreamDelegate] Received chunk: " + QString::fromUtf8(streamed) + "...",
                   "📄 [StreamDelegate] Processing line: data: "
                   "{\"error\":{\"message\":\"Overloaded\"}}",
                   "📋 [StreamDelegate] Stream JSON: {\"error\":{\"message\":\"Overloaded\"}}",
                   "❌ [StreamDelegate] Streaming error - Type: unknown_error, Message: Overloaded",
                   "🔚 [StreamDelegate] Task completed - Error: Connection closed",
                   "❌ [StreamDelegate] Network error: Connection closed",
               };
        QTest::newRow("cancelled") << 200 << QList<QByteArray>{} << End::Cancelled
                                   << QStringList{
                                          "📡 [StreamDelegate] Response received",
                                          "📡 [StreamDelegate] HTTP Status Code: 200",
                                          "🔚 [StreamDelegate] Task completed - Error: cancelled",
                                          "🔄 [StreamDelegate] Request was cancelled",
                                      };
        QTest::newRow("no body") << 204 << QList<QByteArray>{} << End::Normal
                                 << QStringList{
                                        "📡 [StreamDelegate] Response received",
                                        "📡 [StreamDelegate] HTTP Status Code: 204",
                                        "🔚 [StreamDelegate] Task completed - Error: none",
                                        "❌ [StreamDelegate] No data received",
                                    };
        // The JSON line is printed compact; the token line shows the decoded text.
        const QByteArray spaced =
            "data: { \"choices\" : [ "
            "{\"delta\":{\"content\":\"a\\n\\\"\\u00e9\\ud83d\\ude00\\udc00\"}} ] }\n";
        QTest::newRow("white space in the payload, escapes in the token")
            << 200 << QList<QByteArray>{spaced} << End::Normal
            << QStringList{
                   "📡 [StreamDelegate] Response received",
                   "📡 [StreamDelegate] HTTP Status Code: 200",
                   "📦 [StreamDelegate] Received chunk: " + QString::fromUtf8(spaced) + "...",
                   "📄 [StreamDelegate] Processing line: " + QString::fromUtf8(spaced.chopped(1)),
                   "📋 [StreamDelegate] Stream JSON: "
                   "{\"choices\":[{\"delta\":{\"content\":\"a\\n\\\"\\u00e9\\ud83d\\ude00\\udc00\"}"
                   "}]}",
                   QStringLiteral("📝 [StreamDelegate] Token received: a\n\"é😀\uFFFD"),
                   "🔚 [StreamDelegate] Task completed - Error: none",
                   "✅ [StreamDelegate] Stream completed successfully",
               };
        // 150 user-perceived characters of two code points each, plus a line feed: the log shows
        // the first 100 whole characters.
        QString accents;
        for (int i = 0; i < 150; ++i)
            accents += QStringLiteral("e\u0301");
        const QByteArray accentChunk = accents.toUtf8() + "\n";
        QTest::newRow("a long chunk is cut at 100 characters")
            << 200 << QList<QByteArray>{accentChunk} << End::Normal
            << QStringList{
                   "📡 [StreamDelegate] Response received",
                   "📡 [StreamDelegate] HTTP Status Code: 200",
                   "📦 [StreamDelegate] Received chunk: " + accents.left(200) + "...",
                   "📄 [StreamDelegate] Processing line: " + accents,
                   "🔚 [StreamDelegate] Task completed - Error: none",
                   "✅ [StreamDelegate] Stream completed successfully",
               };
    }

    void logLines()
    {
        QFETCH(int, status);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(End, end);
        QFETCH(QStringList, expected);
        auto d = makeDelegate();
        StdoutCapture capture;
        play(*d, status, chunks, end);
        const QString out = capture.finish();
        QCOMPARE(out, expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    // A server may echo the token in its error message: the user sees the message as sent,
    // no log line carries the token or a run of 8 of its characters.
    void logLinesNeverCarryTheToken()
    {
        const QString secret = QStringLiteral("qv-7Hk2Pz9LmQ4rT8wXc1Vb");
        auto d = makeDelegate(secret);
        const QString wholeMessage = QStringLiteral("Incorrect API key provided: ") + secret;
        const QString partMessage =
            QStringLiteral("Key ending ") + secret.mid(10) + QStringLiteral(" expired");
        StdoutCapture capture;
        d->didReceiveResponse(401);
        d->didReceiveData("{\"error\":{\"type\":\"invalid_request_error\",\"message\":\"" +
                          wholeMessage.toUtf8() + "\"}}\n");
        d->didReceiveData(errorLine("{\"message\":\"" + partMessage.toUtf8() + "\"}"));
        d->didReceiveData(token(secret.toUtf8().constData()));
        d->didComplete(HttpError{HttpError::Kind::Failed, QStringLiteral("Refused: ") + secret});
        m_queue.drain();
        const QString out = capture.finish();

        bool leaked = false;
        for (qsizetype i = 0; i + 8 <= secret.size(); ++i)
            leaked = leaked || out.contains(secret.mid(i, 8));
        QVERIFY2(!leaked, "a log line carries part of the token");
        QVERIFY(out.contains(QLatin1String("[redacted]")));
        const QStringList expected{"error:" + wholeMessage, "error:" + partMessage,
                                   "token:" + secret, "error:Refused: " + secret};
        QVERIFY(m_events == expected); // QCOMPARE would print the token on failure
    }

    // Whatever a secret spans (a line's fixed start and the stream's text, a whole fixed line,
    // the stream itself), each line is logged as the same line without a secret, scrubbed
    // whole.
    void logLinesAreScrubbedWhole_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("the token line's start and the token") << "Token received: Hi";
        QTest::newRow("short, across the token line's start") << "d: H";
        QTest::newRow("one window, from the last byte before the line") << " data: {";
        QTest::newRow("the JSON line's start and the JSON") << "Stream JSON: {\"choices";
        QTest::newRow("the processing line's start and the line") << "line: data: {";
        QTest::newRow("a fixed line") << "Stream completed";
        QTest::newRow("in the stream itself") << "delta\":{\"content";
        QTest::newRow("a token with escapes") << "a\t\"é😀";
        QTest::newRow("nowhere") << "qv-7Hk2Pz9LmQ4rT8wXc1Vb";
    }

    void logLinesAreScrubbedWhole()
    {
        QFETCH(QString, secret);
        const QList<QByteArray> chunks{
            token("Hi"), tokenLine("\"a\\t\\\"\\u00e9\\ud83d\\ude00\""),
            "data: { \"choices\" : [ {\"delta\":{\"content\":\"Hi there\"}} ] }\n\n",
            "data: [DONE]\n\n"};
        auto logOf = [&](const QString& s) {
            auto d = makeDelegate(s);
            StdoutCapture capture;
            play(*d, 200, chunks, End::Normal);
            return capture.finish().split(QLatin1Char('\n'));
        };
        const QStringList plain = logOf(QString());
        const rewrite::SecretScrubber scrub(secret);
        QStringList expected;
        for (const QString& line : plain)
            expected << scrub(line);
        QVERIFY(expected != plain || secret.startsWith(QLatin1String("qv-")));
        const QStringList got = logOf(secret);
        QVERIFY2(got == expected, qPrintable(got.join(QLatin1Char('\n'))));
    }

    // The same stream gives the same tokens however the network cut it: a character split
    // by a chunk boundary waits for its rest, bytes that never form one become U+FFFD.
    void chunkingDoesNotChangeTokens()
    {
        const QByteArray stream = token("2-byte é, 3-byte €, 4-byte 😀") +
                                  "data: {\"choices\":[{\"delta\":{\"content\":\"bad \xFF byte, "
                                  "cut \xE2\x82 and \xF0\x9F\x98\"}}]}\r\n\r\n" +
                                  token("中文 Ελληνικά العربية") +
                                  tokenLine("\"\\ud83d\\ude00 pair\"") + "data: [DONE]\r\n\r\n";
        const QStringList expected{
            QStringLiteral("token:2-byte é, 3-byte €, 4-byte 😀"),
            QStringLiteral("token:bad \uFFFD byte, cut \uFFFD and \uFFFD"),
            QStringLiteral("token:中文 Ελληνικά العربية"),
            QStringLiteral("token:😀 pair"),
        };
        auto run = [](const QList<QByteArray>& chunks) {
            Collecting sink;
            StreamParser parser(sink, StreamParser::Logging::Off);
            for (const QByteArray& c : chunks)
                parser.feed(c.constData(), std::size_t(c.size()));
            return sink.events;
        };
        QCOMPARE(run({stream}), expected);
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            const QStringList got = run({stream.left(cut), stream.mid(cut)});
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("cut at byte %1").arg(cut)));
        }
        QList<QByteArray> bytes;
        for (char c : stream)
            bytes.append(QByteArray(1, c));
        QCOMPARE(run(bytes), expected);
    }

    // Wherever the network cuts a whole-body error, it is reported once, when it is complete.
    void wholeBodyErrorAtEveryCut()
    {
        const QByteArray body = "{\"error\":{\"type\":\"invalid_request_error\",\"message\":"
                                "\"Invalid API key \\\"x\\\" {}\"}}";
        const QStringList expected{"wholeBodyError:invalid_request_error:Invalid API key \"x\" {}"};
        for (qsizetype cut = 1; cut < body.size(); ++cut) {
            Collecting sink;
            StreamParser parser(sink, StreamParser::Logging::Off);
            parser.feed(body.left(cut).constData(), std::size_t(cut));
            parser.feed(body.mid(cut).constData(), std::size_t(body.size() - cut));
            if (sink.events != expected)
                QFAIL(qPrintable(
                    QStringLiteral("cut at byte %1: %2").arg(cut).arg(sink.events.join('|'))));
        }
    }

    // The payload reader is strict JSON; where Qt's reader accepts a document, it must read
    // the same text out of it.
    void jsonReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("nested with white space")
            << QByteArray(" {\"a\" : [ 1 , {\"b\":null} ] ,\"content\":\"x\"}\r\n") << true;
        QTest::newRow("numbers") << QByteArray(
                                        "{\"n\":[-0,0.5,1e5,1.5E-3,-12,1E+2],\"content\":\"n\"}")
                                 << true;
        QTest::newRow("escapes") << QByteArray("{\"content\":\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t "
                                               "\\u0041 \\u00e9 \\ud83d\\ude00\"}")
                                 << true;
        QTest::newRow("escaped key") << QByteArray("{\"cont\\u0065nt\":\"k\"}") << true;
        QTest::newRow("repeated key, last wins")
            << QByteArray("{\"content\":\"first\",\"content\":\"last\"}") << true;
        QTest::newRow("raw UTF-8")
            << QByteArray("{\"content\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}") << true;
        QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}") << false;
        QTest::newRow("leading zero") << QByteArray("{\"a\":01}") << false;
        QTest::newRow("bare fraction") << QByteArray("{\"a\":.5}") << false;
        QTest::newRow("dangling point") << QByteArray("{\"a\":1.}") << false;
        QTest::newRow("plus sign") << QByteArray("{\"a\":+1}") << false;
        QTest::newRow("single quotes") << QByteArray("{'a':1}") << false;
        QTest::newRow("raw control character") << QByteArray("{\"a\":\"x\ty\"}") << false;
        QTest::newRow("unknown escape") << QByteArray("{\"a\":\"\\x41\"}") << false;
        QTest::newRow("short unicode escape") << QByteArray("{\"a\":\"\\u12\"}") << false;
        QTest::newRow("cut literal") << QByteArray("{\"a\":tru}") << false;
        QTest::newRow("NaN") << QByteArray("{\"a\":NaN}") << false;
        QTest::newRow("comment") << QByteArray("{\"a\":1 /* c */}") << false;
        QTest::newRow("two values") << QByteArray("{} {}") << false;
        QTest::newRow("unclosed") << QByteArray("{\"a\":[1,2}") << false;
        QTest::newRow("missing colon") << QByteArray("{\"a\" 1}") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']') << false;
        // Numbers beyond what a double holds are refused, as Qt's reader refuses them.
        QTest::newRow("largest and smallest doubles")
            << QByteArray("{\"n\":[1e308,-1.7e308,4.9e-324,0e99999],\"content\":\"n\"}") << true;
        QTest::newRow("a long integer") << "{\"n\":" + QByteArray(308, '9') + "}" << true;
        QTest::newRow("overflow") << QByteArray("{\"n\":2e308}") << false;
        QTest::newRow("overflow in a long exponent") << QByteArray("{\"n\":83E3333333}") << false;
        QTest::newRow("underflow") << QByteArray("{\"n\":1e-400}") << false;
        QTest::newRow("overflow without an exponent")
            << "{\"n\":" + QByteArray(400, '9') + "}" << false;
        QTest::newRow("underflow without an exponent")
            << "{\"n\":0." + QByteArray(400, '0') + "1}" << false;
    }

    void jsonReader()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        rewrite::json::Document doc;
        const std::string_view view(text.constData(), std::size_t(text.size()));
        QCOMPARE(doc.parse(view, rewrite::json::Document::maxDepth, true), valid);
        if (!valid)
            return;
        QJsonParseError error;
        const QJsonDocument qt = QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.root().member("content").toString(), qt.object().value("content").toString());
        // The printout is compact JSON that reads back as the same document.
        const QString printout = doc.root().printout();
        QCOMPARE(QJsonDocument::fromJson(printout.toUtf8()), qt);
        // The log's UTF-8 forms are the same text.
        std::string bytes;
        doc.root().member("content").appendString(bytes);
        QCOMPARE(QByteArray::fromStdString(bytes),
                 doc.root().member("content").toString().toUtf8());
        bytes.clear();
        doc.root().appendPrintout(bytes);
        QCOMPARE(QByteArray::fromStdString(bytes), printout.toUtf8());
        // A parse that did not note compactness prints the same.
        rewrite::json::Document plain;
        QVERIFY(plain.parse(view));
        QVERIFY(plain.root().compactText().empty());
        std::string plainBytes;
        plain.root().appendPrintout(plainBytes);
        QCOMPARE(plainBytes, bytes);
        // Compact source text is its own printout; printed again from its compact form, the
        // text is unchanged.
        const std::string_view source = doc.root().compactText();
        QVERIFY(source.empty() || source == bytes);
        const std::string compact = bytes;
        QVERIFY(doc.parse(compact, rewrite::json::Document::maxDepth, true));
        QCOMPARE(doc.root().compactText(), std::string_view(compact));
        QVERIFY(doc.parse(compact));
        bytes.clear();
        doc.root().appendPrintout(bytes);
        QCOMPARE(bytes, compact);
    }
};

QTEST_GUILESS_MAIN(TestStreamDelegate)
#include "tst_streamdelegate.moc"
