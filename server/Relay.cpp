// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Relay.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <openssl/ssl.h>

#include <array>
#include <limits>
#include <type_traits>

namespace qserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

std::optional<UpstreamAddress> UpstreamAddress::parse(const std::string& url, std::string* why)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    UpstreamAddress a;
    if (!u.isValid() || u.host().isEmpty()) {
        *why = "'" + url + "' is not an address like http://127.0.0.1:11434/v1";
        return std::nullopt;
    }
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        *why = "the upstream address must start with http:// or https://";
        return std::nullopt;
    }
    if (!u.userInfo().isEmpty()) {
        *why = "the upstream address must not hold credentials; give the key through "
               "QUORVEL_UPSTREAM_KEY or --upstream-key-file";
        return std::nullopt;
    }
    a.tls = scheme == QLatin1String("https");
    a.host = u.host().toStdString();
    a.port = std::to_string(u.port(a.tls ? 443 : 80));
    QString path = u.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    a.path = path.toStdString();
    a.query = u.query(QUrl::FullyEncoded).toStdString();
    QUrl shown = u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    a.display = shown.toString(QUrl::FullyEncoded).toStdString();
    return a;
}

std::string UpstreamAddress::hostHeader() const
{
    const bool v6 = host.find(':') != std::string::npos;
    std::string h = v6 ? "[" + host + "]" : host;
    if (port != (tls ? "443" : "80"))
        h += ":" + port;
    return h;
}

QString rewriteInstructions(const QStringList& samples, const QString& tone)
{
    static const std::pair<const char*, const char*> glosses[] = {
        {"natural", "natural: the way the person would put it on an ordinary day"},
        {"casual", "casual: relaxed and informal, as to a friend or a close colleague"},
        {"professional", "professional: clear, courteous and polished, fit for work"},
        {"punchy", "punchy: short, direct sentences with energy, no filler"},
        {"warm", "warm: friendly, kind and appreciative"},
    };
    QString toneText = tone;
    for (const auto& [name, gloss] : glosses)
        if (tone == QLatin1String(name))
            toneText = QString::fromUtf8(gloss);

    QString text =
        QStringLiteral(
            "You rewrite text in the voice of one particular person. Rewrite the text of the "
            "user's "
            "message so that it reads as if that person wrote it: their vocabulary, sentence "
            "length, "
            "punctuation and habits, as the writing samples below show. Use this tone: %1. Keep "
            "the "
            "meaning, the facts, the language and any names of the original. Reply with the "
            "rewritten text only: no preamble, no quotation marks, no notes or explanations.")
            .arg(toneText);
    if (samples.isEmpty()) {
        text += QStringLiteral("\n\nNo writing samples were given: write plainly and naturally.");
    } else {
        text += QStringLiteral("\n\nWriting samples of this person:");
        for (qsizetype i = 0; i < samples.size(); ++i)
            text += QStringLiteral("\n\n--- Sample %1 ---\n").arg(i + 1) + samples.at(i);
        text += QStringLiteral("\n\n--- End of samples ---");
    }
    return text;
}

std::string upstreamRequestBody(const RewriteRequest& request, const std::string& model)
{
    const QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                          {QStringLiteral("content"),
                                           rewriteInstructions(request.examples, request.tone)}},
                              QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                          {QStringLiteral("content"), request.text}}};
    const QJsonObject body{{QStringLiteral("model"), QString::fromStdString(model)},
                           {QStringLiteral("stream"), true},
                           {QStringLiteral("messages"), messages}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

std::string scrub(std::string text, const std::string& secret)
{
    if (secret.empty())
        return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "[hidden]");
    return text;
}

std::string upstreamOwnMessage(std::string_view body)
{
    const QByteArray bytes(body.data(), qsizetype(body.size()));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QString message;
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        const QJsonValue error = o.value(QLatin1String("error"));
        if (error.isObject())
            message = error.toObject().value(QLatin1String("message")).toString();
        else if (error.isString())
            message = error.toString();
        if (message.isEmpty())
            message = o.value(QLatin1String("message")).toString();
        if (message.isEmpty() && o.value(QLatin1String("detail")).isString())
            message = o.value(QLatin1String("detail")).toString();
    } else if (!bytes.trimmed().startsWith('<')) { // plain text; an HTML page says nothing useful
        message = QString::fromUtf8(bytes).simplified();
    }
    message = message.simplified();
    if (message.size() > 300)
        message = message.left(300) + QStringLiteral("…");
    return message.toStdString();
}

std::string upstreamStatusMessage(const UpstreamAddress& upstream, const std::string& model,
                                  int status, std::string_view reason, std::string_view body)
{
    const std::string who = "The upstream at " + upstream.display;
    const std::string code = "HTTP " + std::to_string(status);
    // A refused key's message can echo part of the key back, so it is not passed on.
    if (status == 401 || status == 403)
        return who + " refused quorvel-server's upstream key (" + code +
               "). Check the key given to quorvel-server (QUORVEL_UPSTREAM_KEY or "
               "--upstream-key-file).";
    const std::string own = upstreamOwnMessage(body);
    if (status == 404)
        return who + " does not know the model \"" + model + "\" or has no chat endpoint there (" +
               code + ")" + (own.empty() ? "." : ": " + own);
    std::string message = who + " answered " + code;
    if (!reason.empty())
        message += " " + std::string(reason);
    return message + (own.empty() ? "." : ": " + own);
}

bool SseLines::feed(std::string_view bytes, const std::function<bool(std::string_view)>& onPayload)
{
    m_partial.append(bytes.data(), bytes.size());
    std::size_t start = 0;
    bool going = true;
    for (std::size_t nl = m_partial.find('\n'); nl != std::string::npos && going;
         nl = m_partial.find('\n', start)) {
        std::string_view line(m_partial.data() + start, nl - start);
        start = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, 5) != "data:")
            continue;
        line.remove_prefix(5);
        if (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (!line.empty())
            going = onPayload(line);
    }
    m_partial.erase(0, start);
    return going;
}

namespace {

using TlsStream = net::ssl::stream<tcp::socket>;

// Bodies of error answers and non-streamed replies are read up to this size.
constexpr std::size_t maxWholeBody = 4 * 1024 * 1024;

template <class Stream>
class UpstreamCall final : public Producer,
                           public std::enable_shared_from_this<UpstreamCall<Stream>> {
public:
    UpstreamCall(const net::any_io_executor& io, const RelayConfig& config, std::string body)
        : m_config(config), m_resolver(io), m_stream(makeStream(io, config)), m_timer(io)
    {
        m_request.method(http::verb::post);
        m_request.target(config.address.target());
        m_request.version(11);
        m_request.set(http::field::host, config.address.hostHeader());
        m_request.set(http::field::user_agent, "quorvel-server/" QUORVEL_VERSION);
        m_request.set(http::field::content_type, "application/json");
        m_request.set(http::field::accept, "text/event-stream");
        if (!config.key.empty())
            m_request.set(http::field::authorization, "Bearer " + config.key);
        m_request.body() = std::move(body);
        m_request.prepare_payload();
    }

    void start(StreamSink* sink) override
    {
        m_sink = sink;
        arm();
        auto self = this->shared_from_this();
        m_resolver.async_resolve(m_config.address.host, m_config.address.port,
                                 [self](beast::error_code ec, tcp::resolver::results_type results) {
                                     self->onResolve(ec, std::move(results));
                                 });
    }

    void cancel() override
    {
        m_sink = nullptr;
        m_timer.cancel();
        m_resolver.cancel();
        beast::error_code ignored;
        lowest().close(ignored);
    }

    void resume() override
    {
        if (m_paused && m_sink) {
            m_paused = false;
            touch();
            readBody();
        }
    }

private:
    static Stream makeStream(const net::any_io_executor& io, const RelayConfig& config)
    {
        if constexpr (std::is_same_v<Stream, TlsStream>)
            return Stream(io, *config.tls);
        else
            return Stream(io);
    }
    tcp::socket& lowest() { return beast::get_lowest_layer(m_stream); }
    const std::string& who() const { return m_config.address.display; }

    // One deadline for every step: the connection, the head, and each silence in the body.
    // Reads only note the time; the timer, started once, waits again while the upstream
    // keeps talking, so relaying a delta costs no timer operation.
    void touch() { m_lastHeard = std::chrono::steady_clock::now(); }

    void arm()
    {
        touch();
        if (m_timerWaiting)
            return;
        m_timerWaiting = true;
        waitFrom(m_lastHeard);
    }

    void waitFrom(std::chrono::steady_clock::time_point from)
    {
        m_timer.expires_at(from + std::chrono::seconds(m_config.timeoutS));
        std::weak_ptr<UpstreamCall> weak = this->shared_from_this();
        m_timer.async_wait([weak](beast::error_code ec) {
            auto self = weak.lock();
            if (!self || ec)
                return;
            if (!self->m_sink) {
                self->m_timerWaiting = false;
                return;
            }
            // Waiting on a client that is behind is not the upstream's silence.
            if (self->m_paused || std::chrono::steady_clock::now() - self->m_lastHeard <
                                      std::chrono::seconds(self->m_config.timeoutS))
                return self->waitFrom(self->m_paused ? std::chrono::steady_clock::now()
                                                     : self->m_lastHeard);
            self->m_timerWaiting = false;
            self->m_timedOut = true;
            beast::error_code ignored;
            self->m_resolver.cancel();
            self->lowest().close(ignored);
        });
    }

    void fail(int status, const std::string& message)
    {
        StreamSink* sink = m_sink;
        cancel();
        if (sink)
            sink->streamFail(status, "upstream_error", scrub(message, m_config.key));
    }

    // A transport error before or during the reply, in words that name the upstream.
    void transportFailed(beast::error_code ec, const char* during)
    {
        if (!m_sink)
            return;
        const std::string secs =
            std::to_string(m_config.timeoutS) + (m_config.timeoutS == 1 ? " second" : " seconds");
        if (m_timedOut) {
            if (m_bodyStarted)
                fail(504, "The upstream at " + who() + " sent nothing for " + secs + ".");
            else
                fail(504, "The upstream at " + who() + " did not answer within " + secs + ".");
            return;
        }
        if (m_bodyStarted)
            fail(502, "The upstream at " + who() + " broke off its reply (" + ec.message() + ").");
        else
            fail(502, std::string("Could not ") + during + " the upstream at " + who() + ": " +
                          ec.message() + ".");
    }

    void onResolve(beast::error_code ec, tcp::resolver::results_type results)
    {
        if (ec)
            return transportFailed(ec, "find");
        auto self = this->shared_from_this();
        net::async_connect(lowest(), results, [self](beast::error_code ec, const tcp::endpoint&) {
            self->onConnect(ec);
        });
    }

    void onConnect(beast::error_code ec)
    {
        if (ec)
            return transportFailed(ec, "connect to");
        lowest().set_option(tcp::no_delay(true), ec);
        auto self = this->shared_from_this();
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            if (!SSL_set_tlsext_host_name(m_stream.native_handle(), m_config.address.host.c_str()))
                return transportFailed(
                    beast::error_code(int(::ERR_get_error()), net::error::get_ssl_category()),
                    "set up TLS with");
            m_stream.set_verify_mode(net::ssl::verify_peer);
            m_stream.set_verify_callback(net::ssl::host_name_verification(m_config.address.host));
            m_stream.async_handshake(net::ssl::stream_base::client,
                                     [self](beast::error_code ec) { self->onHandshake(ec); });
        } else {
            onHandshake({});
        }
    }

    void onHandshake(beast::error_code ec)
    {
        if (ec)
            return transportFailed(ec, "make a secure connection to");
        auto self = this->shared_from_this();
        http::async_write(m_stream, m_request,
                          [self](beast::error_code ec, std::size_t) { self->onWritten(ec); });
    }

    void onWritten(beast::error_code ec)
    {
        if (ec)
            return transportFailed(ec, "send the request to");
        m_parser.emplace();
        // Not boost::none: Boost 1.74 then takes every Content-Length for too large.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        auto self = this->shared_from_this();
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self](beast::error_code ec, std::size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec)
    {
        if (ec)
            return transportFailed(ec, "read the answer of");
        const auto& head = m_parser->get();
        m_status = head.result_int();
        const auto type = head[http::field::content_type];
        m_eventStream = type.find("text/event-stream") != beast::string_view::npos;
        m_bodyStarted = true;
        if (m_status / 100 == 2 && m_eventStream)
            m_sink->streamBegin();
        if (m_parser->is_done())
            return finished();
        readBody();
    }

    void readBody()
    {
        if (!m_sink)
            return;
        arm();
        m_parser->get().body().data = m_chunk.data();
        m_parser->get().body().size = m_chunk.size();
        auto self = this->shared_from_this();
        http::async_read_some(m_stream, m_buffer, *m_parser,
                              [self](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec)
    {
        if (ec == http::error::need_buffer)
            ec = {};
        if (!m_sink)
            return;
        const std::size_t got = m_chunk.size() - m_parser->get().body().size;
        if (ec && got == 0)
            return transportFailed(ec, "read the answer of");
        const std::string_view bytes(m_chunk.data(), got);
        if (m_status / 100 == 2 && m_eventStream) {
            const bool going =
                m_sse.feed(bytes, [this](std::string_view payload) { return relay(payload); });
            if (!going || !m_sink)
                return;
        } else {
            m_whole.append(bytes);
            if (m_whole.size() > maxWholeBody)
                return finished();
        }
        if (ec)
            return transportFailed(ec, "read the answer of");
        if (m_parser->is_done())
            return finished();
        if (!m_sink->streamWantsMore()) {
            m_paused = true;
            return;
        }
        readBody();
    }

    // One data payload of the upstream's stream; false ends the transfer.
    bool relay(std::string_view payload)
    {
        if (payload == "[DONE]") {
            StreamSink* sink = m_sink;
            cancel();
            sink->streamDone();
            return false;
        }
        // An error object inside the stream: passed on in words that name the upstream.
        if (payload.find("\"error\"") != std::string_view::npos) {
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray(payload.data(), qsizetype(payload.size())));
            if (doc.isObject() && doc.object().value(QLatin1String("error")).isObject()) {
                const std::string own = upstreamOwnMessage(payload);
                fail(502, "The upstream at " + who() + " reported an error" +
                              (own.empty() ? "." : ": " + own));
                return false;
            }
        }
        m_sink->streamEvent(payload);
        return m_sink != nullptr;
    }

    void finished()
    {
        StreamSink* sink = m_sink;
        if (!sink)
            return;
        if (m_status / 100 == 2 && m_eventStream) {
            // A stream that ends without "[DONE]" but with a complete body is taken as whole.
            cancel();
            sink->streamDone();
            return;
        }
        const auto reason = m_parser->get().reason();
        if (m_status / 100 != 2)
            return fail(502, upstreamStatusMessage(m_config.address, m_config.model, m_status,
                                                   std::string_view(reason.data(), reason.size()),
                                                   m_whole));
        // An upstream that ignored "stream": one whole completion, passed on as one delta.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(m_whole));
        const QJsonObject o = doc.object();
        if (o.value(QLatin1String("error")).isObject() ||
            o.value(QLatin1String("error")).isString()) {
            const std::string own = upstreamOwnMessage(m_whole);
            return fail(502, "The upstream at " + who() + " reported an error" +
                                 (own.empty() ? "." : ": " + own));
        }
        const QJsonValue content = o.value(QLatin1String("choices"))
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value(QLatin1String("message"))
                                       .toObject()
                                       .value(QLatin1String("content"));
        if (!content.isString())
            return fail(502, "The upstream at " + who() +
                                 " did not answer with a chat completion (neither a stream nor a "
                                 "completion object).");
        cancel();
        sink->streamBegin();
        sink->streamEvent(deltaPayload(content.toString(), m_config.model));
        sink->streamDone();
    }

    const RelayConfig& m_config;
    tcp::resolver m_resolver;
    Stream m_stream;
    net::steady_timer m_timer;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    std::optional<http::response_parser<http::buffer_body>> m_parser;
    std::array<char, 16384> m_chunk{};
    SseLines m_sse;
    std::string m_whole;
    StreamSink* m_sink = nullptr;
    int m_status = 0;
    bool m_eventStream = false;
    bool m_bodyStarted = false;
    bool m_timedOut = false;
    bool m_paused = false;
    bool m_timerWaiting = false;
    std::chrono::steady_clock::time_point m_lastHeard;
};

} // namespace

std::shared_ptr<Producer> makeUpstreamCall(const net::any_io_executor& io,
                                           const RelayConfig& config, std::string body)
{
    if (config.address.tls)
        return std::make_shared<UpstreamCall<TlsStream>>(io, config, std::move(body));
    return std::make_shared<UpstreamCall<tcp::socket>>(io, config, std::move(body));
}

std::shared_ptr<net::ssl::context> makeTlsContext(const std::string& caFile, std::string* error)
{
    auto ctx = std::make_shared<net::ssl::context>(net::ssl::context::tls_client);
    beast::error_code ec;
    ctx->set_default_verify_paths(ec);
    if (ec) {
        *error = "cannot load the system's CA certificates: " + ec.message();
        return nullptr;
    }
    if (!caFile.empty()) {
        ctx->load_verify_file(caFile, ec);
        if (ec) {
            *error = "cannot load the CA certificates in " + caFile + ": " + ec.message();
            return nullptr;
        }
    }
    ctx->set_options(net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3 |
                     net::ssl::context::no_tlsv1 | net::ssl::context::no_tlsv1_1);
    return ctx;
}

} // namespace qserver
