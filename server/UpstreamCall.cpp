// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The transfer of one rewrite to the upstream and back: the name looked up, the connection
// (TLS for https), the request written, the reply read as it comes and handed to
// UpstreamReply, all within one deadline.

#include "HttpRead.h"
#include "Relay.h"
#include "UpstreamReply.h"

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

#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>

namespace qserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

using TlsStream = net::ssl::stream<tcp::socket>;
using Clock = std::chrono::steady_clock;

std::string inWords(int seconds)
{
    if (seconds % 60 == 0)
        return std::to_string(seconds / 60) + (seconds == 60 ? " minute" : " minutes");
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

http::request<http::string_body> upstreamRequest(const RelayConfig& config, std::string body)
{
    http::request<http::string_body> request;
    request.method(http::verb::post);
    request.target(config.address.target());
    request.version(11);
    request.set(http::field::host, config.address.hostHeader());
    request.set(http::field::user_agent, "quorvel-server/" QUORVEL_VERSION);
    request.set(http::field::content_type, "application/json");
    request.set(http::field::accept, "text/event-stream");
    if (!config.key.empty())
        request.set(http::field::authorization, "Bearer " + config.key);
    request.body() = std::move(body);
    request.prepare_payload();
    return request;
}

// One deadline for every step of a transfer: the connection, the head, and each silence in the
// body, and none of them past the end of the time the whole rewrite has. Reads only note the
// time; the timer, started once, waits again while the upstream keeps talking, so relaying a
// delta costs no timer operation. Waiting on a client that is behind is not the upstream's
// silence.
class TransferDeadline {
public:
    enum class Passed { Silence, Whole };

    TransferDeadline(const net::any_io_executor& io, int silenceS, int wholeS)
        : m_timer(io), m_silence(silenceS), m_whole(wholeS)
    {}

    // The whole rewrite's time begins. passed runs on the executor when a deadline has
    // passed, as long as owner lives and stop() was not called.
    void start(std::weak_ptr<void> owner, std::function<void(Passed)> passed)
    {
        m_owner = std::move(owner);
        m_passed = std::move(passed);
        m_endBy = Clock::now() + m_whole;
        arm();
    }
    // The upstream was heard from (or is asked) now, and the timer waits.
    void arm()
    {
        heard();
        if (m_waiting)
            return;
        m_waiting = true;
        waitFrom(m_lastHeard);
    }
    void heard() { m_lastHeard = Clock::now(); }
    void setPaused(bool paused) { m_paused = paused; }
    void stop()
    {
        m_stopped = true;
        m_timer.cancel();
    }

private:
    void waitFrom(Clock::time_point from)
    {
        m_timer.expires_at(std::min(from + m_silence, m_endBy));
        m_timer.async_wait([this, owner = m_owner](beast::error_code ec) {
            const auto alive = owner.lock();
            if (alive && !ec)
                fired();
        });
    }

    void fired()
    {
        if (m_stopped) {
            m_waiting = false;
            return;
        }
        const auto now = Clock::now();
        if (now >= m_endBy) {
            m_waiting = false;
            return m_passed(Passed::Whole);
        }
        if (m_paused || now - m_lastHeard < m_silence)
            return waitFrom(m_paused ? now : m_lastHeard);
        m_waiting = false;
        m_passed(Passed::Silence);
    }

    net::steady_timer m_timer;
    const std::chrono::seconds m_silence;
    const std::chrono::seconds m_whole;
    std::weak_ptr<void> m_owner;
    std::function<void(Passed)> m_passed;
    Clock::time_point m_lastHeard;
    Clock::time_point m_endBy = Clock::time_point::max();
    bool m_waiting = false;
    bool m_paused = false;
    bool m_stopped = false;
};

template <class Stream>
class UpstreamCall final : public Producer,
                           public ReplyOutlet,
                           public std::enable_shared_from_this<UpstreamCall<Stream>> {
public:
    UpstreamCall(const net::any_io_executor& io, const RelayConfig& config, std::string body)
        : m_config(config), m_resolver(io), m_stream(makeStream(io, config)),
          m_deadline(io, config.timeoutS, config.totalTimeoutS), m_buffer(maxUnparsedBytes),
          m_request(upstreamRequest(config, std::move(body))), m_reply(config, *this)
    {}

    void start(StreamSink* sink) override
    {
        m_sink = sink;
        std::weak_ptr<UpstreamCall> weak = this->shared_from_this();
        m_deadline.start(weak, [weak](TransferDeadline::Passed passed) {
            if (auto self = weak.lock())
                self->guarded([&] { self->deadlinePassed(passed); });
        });
        auto self = this->shared_from_this();
        m_resolver.async_resolve(m_config.address.host, m_config.address.port,
                                 [self](beast::error_code ec, tcp::resolver::results_type results) {
                                     self->guarded([&] { self->onResolve(ec, results); });
                                 });
    }

    void cancel() override
    {
        m_sink = nullptr;
        m_deadline.stop();
        m_resolver.cancel();
        beast::error_code ignored;
        lowest().close(ignored);
    }

    void resume() override
    {
        if (m_paused && m_sink) {
            m_paused = false;
            m_deadline.setPaused(false);
            readBody();
        }
    }

    StreamSink* client() const override { return m_sink; }

    // Every message is made of this server's words, the upstream's address, and upstream
    // words already rid of the key and its parts; the key itself is hidden once more here.
    void fail(int status, std::string message) override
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

    void stop() override { cancel(); }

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

    void deadlinePassed(TransferDeadline::Passed passed)
    {
        if (!m_sink)
            return;
        if (passed == TransferDeadline::Passed::Whole)
            return fail(504, "The upstream at " + who() + " was still answering after " +
                                 inWords(m_config.totalTimeoutS) +
                                 ", the longest a rewrite may take; the rewrite was stopped "
                                 "there.");
        m_timedOut = true;
        beast::error_code ignored;
        m_resolver.cancel();
        lowest().close(ignored);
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
        // body's size is counted by the reply instead.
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
        // Cancelled while the head was on its way.
        if (!m_sink)
            return;
        const auto& head = m_parser->get();
        m_bodyStarted = true;
        const auto reason = head.reason();
        const auto type = head[http::field::content_type];
        m_reply.begin(head.result_int(), std::string_view(reason.data(), reason.size()),
                      std::string_view(type.data(), type.size()));
        if (m_parser->is_done())
            return m_reply.end();
        readBody();
    }

    void readBody()
    {
        if (!m_sink)
            return;
        m_deadline.arm();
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
        if (!m_reply.take(std::string_view(m_chunk.data(), got)))
            return;
        if (ec)
            return transportFailed(ec, "read the answer of");
        if (m_parser->is_done())
            return m_reply.end();
        if (!m_sink->streamWantsMore()) {
            m_paused = true;
            m_deadline.setPaused(true);
            return;
        }
        readBody();
    }

    const RelayConfig& m_config;
    tcp::resolver m_resolver;
    Stream m_stream;
    TransferDeadline m_deadline;
    beast::flat_buffer m_buffer;
    http::request<http::string_body> m_request;
    std::optional<http::response_parser<http::buffer_body>> m_parser;
    std::array<char, 16384> m_chunk{};
    UpstreamReply m_reply;
    StreamSink* m_sink = nullptr;
    bool m_bodyStarted = false;
    bool m_timedOut = false;
    bool m_paused = false;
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
