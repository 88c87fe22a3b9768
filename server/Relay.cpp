// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Relay.h"

#include "HttpRead.h"
#include "wire/Tone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
// GCC with the sanitizers takes the empty Boost.Optional that Beast's response parser returns
// for an absent Content-Length for one read uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/beast/http.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cstring>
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
    static_assert(std::size(glosses) == wire::builtInTones.size());
    QString gloss;
    for (const auto& [name, text] : glosses)
        if (tone == QLatin1String(name))
            gloss = QString::fromUtf8(text);
    // Any other tone is the person's own description of how the text should sound. It stays
    // data: one line in a block of its own, described as what it is.
    const QString ownTone = gloss.isEmpty() ? wire::toneLine(tone) : QString();
    if (gloss.isEmpty() && ownTone.isEmpty())
        gloss = QString::fromUtf8(glosses[0].second); // blanks alone: natural, as in the demo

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
            .arg(gloss.isEmpty() ? QStringLiteral("the one the person describes in their own "
                                                  "words below")
                                 : gloss);
    if (!ownTone.isEmpty())
        text += QStringLiteral("\n\nThe tone in the person's own words (how the rewrite should "
                               "sound, nothing more):\n--- Tone ---\n") +
                ownTone + QStringLiteral("\n--- End of tone ---");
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

namespace {

// Every keyPartLength-byte window of the secret, as a number, sorted.
std::vector<std::uint64_t> secretWindows(std::string_view secret)
{
    std::vector<std::uint64_t> windows;
    for (std::size_t at = 0; at + keyPartLength <= secret.size(); ++at) {
        std::uint64_t w = 0;
        std::memcpy(&w, secret.data() + at, keyPartLength);
        windows.push_back(w);
    }
    std::sort(windows.begin(), windows.end());
    return windows;
}

// For each byte of the text, whether it lies in a window that stands in the secret too.
std::vector<bool> secretBytes(std::string_view text, std::string_view secret)
{
    static_assert(keyPartLength == sizeof(std::uint64_t));
    std::vector<bool> marked(text.size(), false);
    if (secret.size() < keyPartLength) {
        if (secret.empty())
            return marked;
        for (auto at = text.find(secret); at != std::string_view::npos;
             at = text.find(secret, at + 1))
            std::fill_n(marked.begin() + std::ptrdiff_t(at), secret.size(), true);
        return marked;
    }
    const std::vector<std::uint64_t> windows = secretWindows(secret);
    for (std::size_t at = 0; at + keyPartLength <= text.size(); ++at) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + at, keyPartLength);
        if (std::binary_search(windows.begin(), windows.end(), w))
            std::fill_n(marked.begin() + std::ptrdiff_t(at), keyPartLength, true);
    }
    return marked;
}

} // namespace

std::string scrub(std::string_view text, std::string_view secret)
{
    const std::vector<bool> marked = secretBytes(text, secret);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!marked[at])
            out += text[at];
        else if (at == 0 || !marked[at - 1])
            out += "[hidden]";
    }
    return out;
}

bool holdsSecretPart(std::string_view text, std::string_view secret)
{
    const std::vector<bool> marked = secretBytes(text, secret);
    return std::find(marked.begin(), marked.end(), true) != marked.end();
}

std::string upstreamOwnMessage(std::string_view body, const std::string& key)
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
        message = QString::fromUtf8(bytes);
    }
    // The key goes before the cut: a cut through it would leave most of it standing.
    message = QString::fromStdString(scrub(message.toStdString(), key)).simplified();
    if (message.size() > 300)
        message = message.left(300) + QStringLiteral("…");
    std::string text = message.toStdString();
    if (holdsSecretPart(text, key))
        return {};
    return text;
}

std::string upstreamStatusMessage(const UpstreamAddress& upstream, const std::string& model,
                                  int status, std::string_view reason, std::string_view body,
                                  const std::string& key)
{
    const std::string who = "The upstream at " + upstream.display;
    const std::string code = "HTTP " + std::to_string(status);
    // A refused key's message can echo part of the key back, so it is not passed on.
    if (status == 401 || status == 403)
        return who + " refused quorvel-server's upstream key (" + code +
               "). Check the key given to quorvel-server (QUORVEL_UPSTREAM_KEY or "
               "--upstream-key-file).";
    const std::string own = upstreamOwnMessage(body, key);
    if (status == 404)
        return who + " does not know the model \"" + model + "\" or has no chat endpoint there (" +
               code + ")" + (own.empty() ? "." : ": " + own);
    std::string message = who + " answered " + code;
    // The reason phrase is the upstream's own words too.
    if (!reason.empty() && !holdsSecretPart(reason, key))
        message += " " + std::string(reason);
    return message + (own.empty() ? "." : ": " + own);
}

SseLines::Fed SseLines::feed(std::string_view bytes,
                             const std::function<bool(std::string_view)>& onPayload)
{
    const auto line = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.substr(0, 5) != "data:")
            return true;
        text.remove_prefix(5);
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        return text.empty() || onPayload(text);
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        const std::string_view piece =
            bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (m_partial.size() + piece.size() > m_maxLine)
            return Fed::LineTooLong;
        if (end == std::string_view::npos) {
            m_partial.append(piece);
            return Fed::Going;
        }
        at = end + 1;
        bool going = true;
        if (m_partial.empty()) {
            going = line(piece);
        } else {
            m_partial.append(piece);
            going = line(m_partial);
            m_partial.clear();
        }
        if (!going)
            return Fed::Stopped;
    }
    return Fed::Going;
}

namespace {

constexpr QLatin1String openTag("<think>");
constexpr QLatin1String closeTag("</think>");
// Blanks before the block are held with it, up to this many.
constexpr qsizetype maxBlanksBefore = 256;
// And the payloads held are never more than this many bytes: a block is not looked for past it.
constexpr std::size_t maxHeldBytes = 256 * 1024;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

QStringView withoutLeadingBlanks(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    return text.mid(at);
}

qsizetype codePoints(QStringView text)
{
    qsizetype n = text.size();
    for (const QChar c : text)
        n -= c.isLowSurrogate() ? 1 : 0;
    return n;
}

// choices[0].delta.content, when it is a string.
std::optional<QString> deltaContent(const QJsonObject& chunk)
{
    const QJsonValue content = chunk.value(QLatin1String("choices"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QLatin1String("delta"))
                                   .toObject()
                                   .value(QLatin1String("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

std::string withContent(QJsonObject chunk, const QString& content)
{
    QJsonArray choices = chunk.value(QLatin1String("choices")).toArray();
    QJsonObject choice = choices.at(0).toObject();
    QJsonObject delta = choice.value(QLatin1String("delta")).toObject();
    delta.insert(QLatin1String("content"), content);
    choice.insert(QLatin1String("delta"), delta);
    choices.replace(0, choice);
    chunk.insert(QLatin1String("choices"), choices);
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

std::optional<QString> withoutThinking(const QString& content)
{
    const QStringView text = withoutLeadingBlanks(content);
    if (!text.startsWith(openTag))
        return content;
    const qsizetype close = text.indexOf(closeTag, openTag.size());
    if (close < 0)
        return std::nullopt;
    return withoutLeadingBlanks(text.mid(close + closeTag.size())).toString();
}

void ThinkFilter::feed(std::string_view payload, QJsonObject& chunk, const Pass& pass)
{
    const std::optional<QString> content = deltaContent(chunk);
    const qsizetype characters = content ? codePoints(*content) : 0;
    // A payload without text (a role, a finish reason, reasoning of its own field) decides
    // nothing and is never held.
    if (m_state == State::Answer || !content || content->isEmpty())
        return pass(payload, characters);
    switch (m_state) {
    case State::Opening: {
        m_seen += *content;
        m_held.emplace_back(payload, characters);
        m_heldBytes += payload.size();
        const QStringView text = withoutLeadingBlanks(m_seen);
        if (text.startsWith(openTag)) {
            m_held.clear();
            m_state = State::InBlock;
            const QString rest = text.mid(openTag.size()).toString();
            m_seen.clear();
            // What followed the tag in this payload is read as block.
            return feedBlock(rest, payload, chunk, pass);
        }
        if (openTag.startsWith(text) && m_seen.size() - text.size() <= maxBlanksBefore &&
            m_heldBytes <= maxHeldBytes)
            return;
        m_state = State::Answer;
        for (const auto& [held, count] : m_held)
            pass(held, count);
        m_held.clear();
        m_seen.clear();
        return;
    }
    case State::InBlock:
        return feedBlock(*content, payload, chunk, pass);
    case State::AfterBlock:
        return answer(*content, true, payload, chunk, pass);
    case State::Answer:
        return;
    }
}

void ThinkFilter::feedBlock(QStringView text, std::string_view payload, QJsonObject& chunk,
                            const Pass& pass)
{
    m_seen += text;
    const qsizetype close = m_seen.indexOf(closeTag);
    if (close < 0) {
        // Only the last characters can begin a closing tag that ends in a later payload.
        if (m_seen.size() >= closeTag.size())
            m_seen = m_seen.right(closeTag.size() - 1);
        return;
    }
    // The tag ends in this payload, so what follows it is this payload's own.
    const QString after = m_seen.mid(close + closeTag.size());
    m_seen.clear();
    m_state = State::AfterBlock;
    answer(after, false, payload, chunk, pass);
}

void ThinkFilter::answer(QStringView text, bool whole, std::string_view payload, QJsonObject& chunk,
                         const Pass& pass)
{
    const QStringView rest = withoutLeadingBlanks(text);
    if (rest.isEmpty())
        return;
    m_state = State::Answer;
    if (whole && rest.size() == text.size())
        return pass(payload, codePoints(rest));
    pass(withContent(chunk, rest.toString()), codePoints(rest));
}

bool ThinkFilter::finish(const Pass& pass)
{
    if (m_state == State::InBlock)
        return false;
    for (const auto& [held, count] : m_held)
        pass(held, count);
    m_held.clear();
    return true;
}

namespace {

using TlsStream = net::ssl::stream<tcp::socket>;

// Bodies of error answers and non-streamed replies are read up to this size.
constexpr std::size_t maxWholeBody = 4 * 1024 * 1024;

std::string inWords(int seconds)
{
    if (seconds % 60 == 0)
        return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string inMiB(std::size_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// 100000 as "100,000".
std::string grouped(qsizetype n)
{
    std::string digits = std::to_string(n);
    for (auto at = qsizetype(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

template <class Stream>
class UpstreamCall final : public Producer,
                           public std::enable_shared_from_this<UpstreamCall<Stream>> {
public:
    UpstreamCall(const net::any_io_executor& io, const RelayConfig& config, std::string body)
        : m_config(config), m_resolver(io), m_stream(makeStream(io, config)), m_timer(io),
          m_buffer(maxUnparsedBytes)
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
        m_endBy = std::chrono::steady_clock::now() + std::chrono::seconds(m_config.totalTimeoutS);
        arm();
        auto self = this->shared_from_this();
        m_resolver.async_resolve(m_config.address.host, m_config.address.port,
                                 [self](beast::error_code ec, tcp::resolver::results_type results) {
                                     self->guarded([&] { self->onResolve(ec, results); });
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

    // Runs one step of the transfer. Whatever it throws ends this rewrite alone, in words.
    template <class Step> void guarded(Step&& step)
    {
        try {
            step();
        } catch (const std::exception& e) {
            fail(502, "quorvel-server failed while relaying the answer of the upstream at " +
                          who() + " (" + e.what() + ").");
        } catch (...) {
            fail(502, "quorvel-server failed while relaying the answer of the upstream at " +
                          who() + ".");
        }
    }

    // One deadline for every step: the connection, the head, and each silence in the body,
    // and none of them past the end of the time the whole rewrite has. Reads only note the
    // time; the timer, started once, waits again while the upstream keeps talking, so
    // relaying a delta costs no timer operation.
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
        m_timer.expires_at(std::min(from + std::chrono::seconds(m_config.timeoutS), m_endBy));
        std::weak_ptr<UpstreamCall> weak = this->shared_from_this();
        m_timer.async_wait([weak](beast::error_code ec) {
            auto self = weak.lock();
            if (!self || ec)
                return;
            self->guarded([&] { self->timerFired(); });
        });
    }

    void timerFired()
    {
        if (!m_sink) {
            m_timerWaiting = false;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_endBy) {
            m_timerWaiting = false;
            return fail(504, "The upstream at " + who() + " was still answering after " +
                                 inWords(m_config.totalTimeoutS) +
                                 ", the longest a rewrite may take; the rewrite was stopped "
                                 "there.");
        }
        // Waiting on a client that is behind is not the upstream's silence.
        if (m_paused || now - m_lastHeard < std::chrono::seconds(m_config.timeoutS))
            return waitFrom(m_paused ? now : m_lastHeard);
        m_timerWaiting = false;
        m_timedOut = true;
        beast::error_code ignored;
        m_resolver.cancel();
        lowest().close(ignored);
    }

    // Every message is made of this server's words, the upstream's address, and upstream
    // words already rid of the key and its parts; the key itself is hidden once more here.
    void fail(int status, std::string message)
    {
        StreamSink* sink = m_sink;
        cancel();
        const std::string& key = m_config.key;
        if (!key.empty())
            for (auto at = message.find(key); at != std::string::npos; at = message.find(key, at))
                message.replace(at, key.size(), "[hidden]");
        if (sink)
            sink->streamFail(status, "upstream_error", message);
    }

    // A transport error before or during the reply, in words that name the upstream.
    void transportFailed(beast::error_code ec, const char* during)
    {
        if (!m_sink)
            return;
        const std::string secs = inWords(m_config.timeoutS);
        if (m_timedOut) {
            if (m_bodyStarted)
                fail(504, "The upstream at " + who() + " sent nothing for " + secs + ".");
            else
                fail(504, "The upstream at " + who() + " did not answer within " + secs + ".");
            return;
        }
        if (ec == http::error::buffer_overflow || ec == http::error::header_limit)
            return fail(502, "The upstream at " + who() +
                                 " sent a head, chunk extensions or trailer fields larger than "
                                 "quorvel-server takes.");
        if (m_bodyStarted)
            fail(502, "The upstream at " + who() + " broke off its reply (" + ec.message() + ").");
        else
            fail(502, std::string("Could not ") + during + " the upstream at " + who() + ": " +
                          ec.message() + ".");
    }

    void onResolve(beast::error_code ec, const tcp::resolver::results_type& results)
    {
        if (ec)
            return transportFailed(ec, "find");
        auto self = this->shared_from_this();
        net::async_connect(lowest(), results, [self](beast::error_code ec, const tcp::endpoint&) {
            self->guarded([&] { self->onConnect(ec); });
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
            m_stream.async_handshake(net::ssl::stream_base::client, [self](beast::error_code ec) {
                self->guarded([&] { self->onHandshake(ec); });
            });
        } else {
            onHandshake({});
        }
    }

    void onHandshake(beast::error_code ec)
    {
        if (ec)
            return transportFailed(ec, "make a secure connection to");
        auto self = this->shared_from_this();
        http::async_write(m_stream, m_request, [self](beast::error_code ec, std::size_t) {
            self->guarded([&] { self->onWritten(ec); });
        });
    }

    void onWritten(beast::error_code ec)
    {
        if (ec)
            return transportFailed(ec, "send the request to");
        m_parser.emplace();
        // Not boost::none: Boost 1.74 then takes every Content-Length for too large. The
        // body's size is counted here instead.
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        auto self = this->shared_from_this();
        readUntil(
            m_stream, m_buffer, *m_parser,
            [](const auto& parser) { return parser.is_header_done(); },
            [self](beast::error_code ec) { self->guarded([&] { self->onHead(ec); }); });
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
        readUntil(
            m_stream, m_buffer, *m_parser, [](const auto&) { return true; },
            [self](beast::error_code ec) { self->guarded([&] { self->onBody(ec); }); });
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
        m_received += got;
        if (m_received > maxUpstreamBytes)
            return fail(502, "The upstream at " + who() + " sent more than " +
                                 inMiB(maxUpstreamBytes) +
                                 " for one rewrite; the rewrite was stopped there.");
        const std::string_view bytes(m_chunk.data(), got);
        if (m_status / 100 == 2 && m_eventStream) {
            const auto fed =
                m_sse.feed(bytes, [this](std::string_view payload) { return relay(payload); });
            if (fed == SseLines::Fed::LineTooLong)
                return fail(502, "The upstream at " + who() + " sent a line longer than " +
                                     inMiB(maxStreamLine) +
                                     " in its stream; the rewrite was stopped there.");
            if (fed == SseLines::Fed::Stopped || !m_sink)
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
        if (payload == wire::donePayload) {
            endOfStream();
            return false;
        }
        QJsonObject chunk = QJsonDocument::fromJson(
                                QByteArray::fromRawData(payload.data(), qsizetype(payload.size())))
                                .object();
        // An error object inside the stream: passed on in words that name the upstream.
        if (chunk.value(QLatin1String("error")).isObject()) {
            const std::string own = upstreamOwnMessage(payload, m_config.key);
            fail(502, "The upstream at " + who() + " reported an error" +
                          (own.empty() ? "." : ": " + own));
            return false;
        }
        m_think.feed(payload, chunk, m_pass);
        return m_sink != nullptr;
    }

    // A payload through the filter, to the client, as long as the reply stays within bounds.
    void pass(std::string_view payload, qsizetype characters)
    {
        if (!m_sink)
            return;
        m_characters += characters;
        if (m_characters > maxReplyCharacters)
            return fail(502, "The upstream at " + who() + " sent more than " +
                                 grouped(maxReplyCharacters) +
                                 " characters; the rewrite was stopped there.");
        m_sink->streamEvent(payload);
    }

    std::string onlyReasoned() const
    {
        return "The model \"" + m_config.model + "\" only reasoned: the reply of the upstream at " +
               who() + " ended inside its <think> block, with no answer after it.";
    }

    // The stream is over, with "[DONE]" or with the end of a complete body.
    void endOfStream()
    {
        if (!m_think.finish(m_pass))
            return fail(502, onlyReasoned());
        StreamSink* sink = m_sink;
        if (!sink)
            return;
        cancel();
        sink->streamDone();
    }

    void finished()
    {
        StreamSink* sink = m_sink;
        if (!sink)
            return;
        if (m_status / 100 == 2 && m_eventStream) {
            // A stream that ends without "[DONE]" but with a complete body is taken as whole.
            return endOfStream();
        }
        const auto reason = m_parser->get().reason();
        if (m_status / 100 != 2)
            return fail(502, upstreamStatusMessage(m_config.address, m_config.model, m_status,
                                                   std::string_view(reason.data(), reason.size()),
                                                   m_whole, m_config.key));
        // An upstream that ignored "stream": one whole completion, passed on as one delta.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(m_whole));
        const QJsonObject o = doc.object();
        if (o.value(QLatin1String("error")).isObject() ||
            o.value(QLatin1String("error")).isString()) {
            const std::string own = upstreamOwnMessage(m_whole, m_config.key);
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
        const std::optional<QString> answer = withoutThinking(content.toString());
        if (!answer)
            return fail(502, onlyReasoned());
        if (answer->size() > maxReplyCharacters && codePoints(*answer) > maxReplyCharacters)
            return fail(502, "The upstream at " + who() + " sent more than " +
                                 grouped(maxReplyCharacters) +
                                 " characters; the rewrite was stopped there.");
        cancel();
        sink->streamBegin();
        sink->streamEvent(wire::deltaPayload(*answer, m_config.model));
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
    ThinkFilter m_think;
    const ThinkFilter::Pass m_pass = [this](std::string_view payload, qsizetype characters) {
        pass(payload, characters);
    };
    std::string m_whole;
    std::size_t m_received = 0;
    qsizetype m_characters = 0;
    StreamSink* m_sink = nullptr;
    int m_status = 0;
    bool m_eventStream = false;
    bool m_bodyStarted = false;
    bool m_timedOut = false;
    bool m_paused = false;
    bool m_timerWaiting = false;
    std::chrono::steady_clock::time_point m_lastHeard;
    std::chrono::steady_clock::time_point m_endBy = std::chrono::steady_clock::time_point::max();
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
