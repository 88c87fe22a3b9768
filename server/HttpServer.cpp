// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpServer.h"

#include "Demo.h"
#include "HttpRead.h"
#include "Protocol.h"
#include "SocketOwner.h"
#include "wire/Characters.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>

namespace qserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

ServerContext::ServerContext(const Settings& settings)
    : settings(settings), tokens(settings.tokens),
      versionJson(settings.versionJson.empty() ? ownVersionRecord() : settings.versionJson),
      loopback(isLoopbackAddress(settings.address)), ownerOnly(loopback && !tokens.configured()),
      ownUid(::geteuid()), procNet(defaultProcNet)
{}

bool isLoopbackHost(std::string_view host)
{
    if (host.empty())
        return true;
    std::string name;
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        name = host.substr(1, close - 1);
        const auto rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
    } else {
        name = host.substr(0, host.rfind(':'));
    }
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string routePath(std::string_view target)
{
    std::string path(target.substr(0, target.find('?')));
    std::string out;
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out += c;
    return out;
}

bool isJsonContentType(std::string_view value)
{
    std::string v(value.substr(0, value.find(';')));
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.pop_back();
    for (char& c : v)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return v == "application/json";
}

void limitRequestParser(RequestParser& parser)
{
    parser.body_limit(wire::maxBodyBytes);
    parser.header_limit(16 * 1024);
}

RequestRefusal refusalFor(boost::system::error_code ec)
{
    if (ec == http::error::body_limit)
        return {413, std::string(bodyTooLargeMessage)};
    if (ec == http::error::header_limit)
        return {431, "The request's headers are too large."};
    if (ec == http::error::buffer_overflow)
        return {431, "The request's chunk extensions or trailer fields are too large."};
    return {400, "Malformed HTTP request (" + ec.message() + ")."};
}

std::size_t raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        // An unlimited hard limit still stops at the kernel's own ceiling.
        if (raised.rlim_max == RLIM_INFINITY) {
            std::ifstream ceiling("/proc/sys/fs/nr_open");
            unsigned long value = 0;
            raised.rlim_max = (ceiling >> value) && value > 0 ? rlim_t(value) : rlim_t(1048576);
        }
        raised.rlim_cur = raised.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1048576 : std::size_t(limit.rlim_cur);
}

std::size_t connectionCap(std::size_t openFileLimit, bool relay, unsigned threads)
{
    // Standard streams, the listener, three descriptors for each thread's event queue and a
    // few for lookups (user names, host names, the kernel's socket diagnostics), and room for
    // connections closed to make room that are still on their way out.
    const std::size_t reserve = 64 + 3 * std::size_t(threads) + 32;
    const std::size_t perConnection = relay ? 2 : 1;
    return std::max<std::size_t>(
        1, openFileLimit > reserve ? (openFileLimit - reserve) / perConnection : 1);
}

namespace {

constexpr std::size_t maxPendingBytes = 256 * 1024;
constexpr const char* serverName = "quorvel-server/" QUORVEL_VERSION;

class Session;

// The connections open at once, held below the open-file limit. A connection that waits on
// its client (from its start for a request to begin, or to finish arriving, or for the client
// to close after its answer) can be closed to make room for a new one, the longest waiting
// first, so a crowd of connections that never finish their requests cannot lock other
// clients out. A new connection that finds every place taken by work under way is refused at
// once.
class ConnectionTable {
public:
    // Wait: connections closed to make room are still on their way out; ask again in a moment.
    enum class Admission { Admitted, MadeRoom, Wait, Refused };
    explicit ConnectionTable(std::size_t cap) : m_cap(cap) {}

    // For each new connection, on the acceptor's thread. One admitted is counted until
    // released().
    Admission admit();
    void released(Session& session);
    // A connection begins or stops waiting on its client.
    void waiting(Session& session);
    void working(Session& session);
    // A connection asked to make room had begun to work by then, and stays.
    void stayed(Session& session);
    // A connection admitted that never came to be.
    void notTaken();

private:
    // Connections closed to make room end a moment later, on their own threads: this many
    // may be on their way out beyond the cap (the descriptors set aside allow for them).
    static constexpr std::size_t maxLeaving = 32;
    std::mutex m_mutex;
    const std::size_t m_cap;
    std::size_t m_open = 0;
    std::size_t m_leaving = 0;
    std::list<Session*> m_waiting; // the longest waiting first
};

} // namespace

struct HttpServer::Shared {
    explicit Shared(ServerContext& context) : context(context), connections(context.maxConnections)
    {}
    ServerContext& context;
    ConnectionTable connections;
    // Whose a connection is, looked up off the I/O threads.
    net::thread_pool lookups{1};
};

namespace {

// The demo's reply: the rewrite's pieces, one per delta, at a human pace.
class DemoStream final : public Producer, public std::enable_shared_from_this<DemoStream> {
public:
    DemoStream(const net::any_io_executor& io, QStringList pieces, int delayMs)
        : m_timer(io), m_pieces(std::move(pieces)), m_delay(delayMs)
    {}
    void start(StreamSink* sink) override
    {
        m_sink = sink;
        m_sink->streamBegin();
        next();
    }
    void cancel() override
    {
        m_sink = nullptr;
        m_timer.cancel();
    }
    void resume() override
    {
        if (m_paused) {
            m_paused = false;
            next();
        }
    }

private:
    void next()
    {
        while (m_sink) {
            if (m_next == m_pieces.size()) {
                StreamSink* sink = m_sink;
                m_sink = nullptr;
                sink->streamDone();
                return;
            }
            if (!m_sink->streamWantsMore()) {
                m_paused = true;
                return;
            }
            m_sink->streamEvent(wire::deltaPayload(m_pieces.at(m_next++), "quorvel-demo"));
            if (m_delay > 0 && m_next < m_pieces.size()) {
                m_timer.expires_after(std::chrono::milliseconds(m_delay));
                auto self = shared_from_this();
                m_timer.async_wait([self](beast::error_code ec) {
                    if (!ec)
                        self->guardedNext();
                });
                return;
            }
        }
    }

    // What the timer runs: a failure there ends this rewrite alone.
    void guardedNext()
    {
        try {
            next();
        } catch (const std::exception& e) {
            if (StreamSink* sink = std::exchange(m_sink, nullptr))
                sink->streamFail(500, "server_error",
                                 std::string("The demo failed: ") + e.what() + ".");
        }
    }

    net::steady_timer m_timer;
    QStringList m_pieces;
    qsizetype m_next = 0;
    int m_delay;
    StreamSink* m_sink = nullptr;
    bool m_paused = false;
};

class Session final : public std::enable_shared_from_this<Session>, public StreamSink {
public:
    Session(tcp::socket socket, std::shared_ptr<HttpServer::Shared> shared)
        : m_socket(std::move(socket)), m_shared(std::move(shared)), m_context(m_shared->context),
          m_buffer(maxUnparsedBytes), m_deadline(m_socket.get_executor()),
          m_keepalive(m_socket.get_executor())
    {
        beast::error_code ec;
        m_peerEnd = m_socket.remote_endpoint(ec);
        m_peer = m_peerEnd.address().to_string();
        m_socket.set_option(tcp::no_delay(true), ec);
    }
    ~Session() override
    {
        if (m_producer)
            m_producer->cancel();
        m_shared->connections.released(*this);
    }

    void start()
    {
        guarded([&] {
            if (m_context.ownerOnly)
                checkOwner();
            readRequest();
        });
    }
    net::any_io_executor executor() { return m_socket.get_executor(); }

    // The table needs the room of this connection, which waits on its client: it ends now,
    // unless it has begun to work since.
    void makeRoom()
    {
        if (m_waitingOnClient)
            closeNow();
        else
            m_shared->connections.stayed(*this);
    }

private:
    friend class ConnectionTable;

    // Runs one step of this connection's work. Whatever it throws ends this connection alone.
    template <class Step> void guarded(Step&& step)
    {
        try {
            step();
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("unknown error");
        }
    }
    void failed(const char* what)
    {
        logLine("❌ [Server] The connection from " + m_peer + " failed and was closed: " + what);
        closeNow();
    }

    // ---- who is asking ----

    // The client's socket is one of this machine's: the kernel says whose it is. Asked at
    // once, while the client is surely still connected, on the lookup thread; the request is
    // read meanwhile and waits for the answer.
    void checkOwner()
    {
        beast::error_code ec;
        const tcp::endpoint here = m_socket.local_endpoint(ec);
        m_foreignPeer = true;
        m_peerPort = m_peerEnd.port();
        if (ec || m_peerEnd.port() == 0)
            return;
        m_ownerPending = true;
        net::post(m_shared->lookups, [self = shared_from_this(), executor = executor(),
                                      peer = m_peerEnd, here]() mutable {
            const auto uid = socketOwner(peer, here, self->m_context.procNet);
            // The connection is handed back whole: the lookup thread keeps no hold of it.
            net::post(executor, [self = std::move(self), uid] {
                self->guarded([&] { self->ownerKnown(uid); });
            });
        });
    }

    void ownerKnown(std::optional<uid_t> uid)
    {
        m_ownerPending = false;
        m_peerUid = uid;
        m_foreignPeer = !m_peerUid || *m_peerUid != m_context.ownUid;
        if (m_readHeld && !m_closed) {
            m_readHeld = false;
            onRead(m_heldError);
        }
    }

    void refuseForeignPeer()
    {
        if (m_peerUid)
            logLine("🔐 [Server] Refused a connection from " + m_peer + " port " +
                    std::to_string(m_peerPort) + " of another user (" + userLabel(*m_peerUid) +
                    "): with no tokens configured this server answers only its own user, " +
                    userLabel(m_context.ownUid));
        else
            logLine("🔐 [Server] Refused a connection from " + m_peer + " port " +
                    std::to_string(m_peerPort) +
                    ": the system's socket tables do not say which user it comes from");
        respondError(403, wire::invalidRequestType,
                     m_peerUid ? "This quorvel-server belongs to another user of this computer "
                                 "and answers only that user. Start your own quorvel-server on "
                                 "a free port (quorvel-server --port N)."
                               : "This quorvel-server answers only the user it runs as, and "
                                 "could not tell which user this connection comes from.",
                     true);
    }

    // ---- waiting on the client ----

    // While it waits on its client, a connection may be closed to make room for a new one.
    void waitOnClient()
    {
        if (m_waitingOnClient || m_closed)
            return;
        m_waitingOnClient = true;
        m_shared->connections.waiting(*this);
    }
    void stopWaitingOnClient()
    {
        if (!m_waitingOnClient)
            return;
        m_waitingOnClient = false;
        m_shared->connections.working(*this);
    }

    // ---- requests and whole answers ----

    void readRequest()
    {
        m_parser.emplace();
        limitRequestParser(*m_parser);
        arm(m_context.settings.clientTimeoutS);
        m_readingRequest = true;
        waitOnClient();
        auto self = shared_from_this();
        readUntil(
            m_socket, m_buffer, *m_parser, [](const auto& parser) { return parser.is_done(); },
            [self](beast::error_code ec) { self->guarded([&] { self->onRead(ec); }); });
    }

    void onRead(beast::error_code ec)
    {
        m_readingRequest = false;
        disarm();
        stopWaitingOnClient();
        if (ec == http::error::end_of_stream || (ec && m_closed))
            return closeNow();
        // Whose the connection is decides first; the request waits for the answer.
        if (m_ownerPending) {
            m_readHeld = true;
            m_heldError = ec;
            return;
        }
        // Another user's client hears only that, whatever it sent.
        if (m_foreignPeer)
            return ec && m_timedOut && !m_parser->got_some() ? closeNow() : refuseForeignPeer();
        if (ec && m_timedOut) {
            // An idle keep-alive just ends; a request begun and not finished hears why.
            if (!m_parser->got_some())
                return closeNow();
            logLine("⏱️ [Server] A client from " + m_peer +
                    " was too slow to send its request");
            return respondError(408, wire::invalidRequestType,
                                "The request did not arrive in time.", true);
        }
        if (ec) {
            const RequestRefusal refusal = refusalFor(ec);
            return respondError(refusal.status, wire::invalidRequestType, refusal.message, true);
        }
        m_request = m_parser->release();
        handle();
    }

    void handle()
    {
        const std::string path = routePath(m_request.target());
        const std::string& base = m_context.settings.basePath;
        const bool keepAlive = m_request.keep_alive();
        const auto method = m_request.method();
        // A web page can point a name of its own at 127.0.0.1 and then talk to this server
        // as if it were its own site (DNS rebinding); its requests still carry that name.
        const auto host = m_request[http::field::host];
        if (m_context.loopback && !isLoopbackHost(std::string_view(host.data(), host.size()))) {
            logLine("🔐 [Server] Refused a request from " + m_peer + " addressed to another host");
            return respondError(
                403, wire::invalidRequestType,
                "This server answers only requests addressed to this machine's loopback "
                "address (Host 127.0.0.1 or localhost).",
                true);
        }
        if (path == base + "/version") {
            if (method != http::verb::get && method != http::verb::head)
                return respondError(405, wire::invalidRequestType, "Use GET for " + path + ".",
                                    !keepAlive, "GET, HEAD");
            return respond(200, m_context.versionJson, !keepAlive);
        }
        if (path == base + "/chat/completions") {
            if (method != http::verb::post)
                return respondError(405, wire::invalidRequestType, "Use POST for " + path + ".",
                                    !keepAlive, "POST");
            return rewrite();
        }
        respondError(404, "not_found_error",
                     "Nothing here at " + path + ". This server answers POST " + base +
                         "/chat/completions and GET " + base + "/version.",
                     !keepAlive);
    }

    void respondError(int status, std::string_view type, std::string_view message, bool close,
                      const char* allow = nullptr)
    {
        respond(status, wire::errorObject(type, message), close, allow);
    }

    void respond(int status, std::string body, bool close, const char* allow = nullptr)
    {
        auto response =
            std::make_shared<http::response<http::string_body>>(http::int_to_status(status), 11);
        response->set(http::field::server, serverName);
        response->set(http::field::content_type, "application/json");
        response->set(http::field::cache_control, "no-store");
        if (allow)
            response->set(http::field::allow, allow);
        const bool head = m_request.method() == http::verb::head;
        response->body() = std::move(body);
        response->keep_alive(!close);
        response->prepare_payload();
        if (head)
            response->body().clear();
        arm(m_context.settings.clientTimeoutS);
        auto self = shared_from_this();
        if (head) {
            auto serializer =
                std::make_shared<http::response_serializer<http::string_body>>(*response);
            http::async_write_header(
                m_socket, *serializer,
                [self, response, serializer, close](beast::error_code ec, std::size_t) {
                    self->guarded([&] { self->onResponded(ec, close); });
                });
            return;
        }
        http::async_write(m_socket, *response,
                          [self, response, close](beast::error_code ec, std::size_t) {
                              self->guarded([&] { self->onResponded(ec, close); });
                          });
    }

    void onResponded(beast::error_code ec, bool close)
    {
        disarm();
        if (ec)
            return closeNow();
        if (close)
            return lingerClose();
        m_request = {};
        readRequest();
    }

    // Closing with unread request bytes would reset the connection and could destroy the
    // answer before the client reads it, so the rest is read and dropped first.
    void lingerClose()
    {
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        arm(2);
        waitOnClient();
        drain();
    }

    void drain()
    {
        if (m_draining)
            return;
        m_draining = true;
        readAndDrop();
    }

    void readAndDrop()
    {
        auto self = shared_from_this();
        m_socket.async_read_some(net::buffer(m_dropped), [self](beast::error_code ec, std::size_t) {
            self->guarded([&] {
                if (!ec)
                    return self->readAndDrop();
                self->m_draining = false;
                self->peerClosed();
            });
        });
    }

    // The client's side of the connection has ended (or the drain gave up).
    void peerClosed()
    {
        if (m_producer && !m_ended) {
            logLine("👋 [Server] The client from " + m_peer + " went away; rewrite stopped after " +
                    std::to_string(m_pieces) + " pieces");
            m_producer->cancel();
            m_producer.reset();
        }
        closeNow();
    }

    void closeNow()
    {
        if (m_closed)
            return;
        m_closed = true;
        stopWaitingOnClient();
        disarm();
        m_deadline.cancel();
        m_keepalive.cancel();
        if (m_producer) {
            m_producer->cancel();
            m_producer.reset();
        }
        beast::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }

    // One deadline for whatever is under way (a request coming in, a write going out, the
    // close). Arming only moves a time: the timer is restarted only when it would fire too
    // late, so a stream of small writes costs no timer operations.
    void arm(int seconds)
    {
        m_timedOut = false;
        m_deadlineAt = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        if (!m_deadlineWaiting || m_deadline.expiry() > m_deadlineAt)
            waitForDeadline();
    }
    void disarm() { m_deadlineAt = std::chrono::steady_clock::time_point::max(); }

    void waitForDeadline()
    {
        m_deadlineWaiting = true;
        m_deadline.expires_at(m_deadlineAt);
        std::weak_ptr<Session> weak = shared_from_this();
        m_deadline.async_wait([weak](beast::error_code ec) {
            auto self = weak.lock();
            if (!self)
                return;
            if (ec) {
                // Cancelled by a restart (which waits again) or by the close.
                return;
            }
            self->m_deadlineWaiting = false;
            if (self->m_closed ||
                self->m_deadlineAt == std::chrono::steady_clock::time_point::max())
                return;
            if (std::chrono::steady_clock::now() < self->m_deadlineAt)
                return self->guarded([&] { self->waitForDeadline(); });
            self->guarded([&] { self->deadlinePassed(); });
        });
    }

    void deadlinePassed()
    {
        m_timedOut = true;
        // A request still coming in is answered (408); anything else just ends.
        if (m_readingRequest) {
            beast::error_code ignored;
            m_socket.cancel(ignored);
            return;
        }
        if (m_producer && !m_ended)
            logLine("⏱️ [Server] The client from " + m_peer +
                    " stopped reading; rewrite stopped");
        closeNow();
    }

    // ---- the rewrite ----

    void rewrite()
    {
        const auto authorization = m_request[http::field::authorization];
        const std::string_view token =
            bearerToken(std::string_view(authorization.data(), authorization.size()));
        if (!m_context.tokens.accepts(token)) {
            logLine(std::string("🔐 [Server] Refused a rewrite from ") + m_peer + ": " +
                    (token.empty() ? "no token" : "token not accepted"));
            return respondError(401, wire::invalidRequestType,
                                std::string(wire::invalidKeyWords) +
                                    (token.empty() ? ": the request carries no token."
                                                   : ": this server does not accept that token."),
                                !m_request.keep_alive());
        }
        if (!isJsonContentType(m_request[http::field::content_type]))
            return respondError(
                415, wire::invalidRequestType,
                "The request body must be JSON, sent with Content-Type: application/json.",
                !m_request.keep_alive());
        auto parsed = parseRewriteRequest(m_request.body());
        if (auto* refusal = std::get_if<Refusal>(&parsed)) {
            logLine("❌ [Server] Refused a rewrite from " + m_peer + ": " + refusal->message);
            return respondError(refusal->status, refusal->type, refusal->message,
                                !m_request.keep_alive());
        }
        const RewriteRequest& request = std::get<RewriteRequest>(parsed);
        m_request = {};
        m_started = std::chrono::steady_clock::now();
        logLine("📥 [Server] Rewrite from " + m_peer + ": tone " + request.tone.toStdString() +
                ", " + std::to_string(wire::characterCount(request.text)) + " characters, " +
                std::to_string(request.examples.size()) + " samples");

        if (m_context.relay) {
            m_producer = makeUpstreamCall(m_socket.get_executor(), *m_context.relay,
                                          upstreamRequestBody(request, m_context.relay->model));
        } else {
            m_producer = std::make_shared<DemoStream>(
                m_socket.get_executor(), streamPieces(demoRewrite(request.text, request.tone)),
                m_context.settings.demoDelayMs);
        }
        // The client sends nothing more; a read that ends means it has gone.
        drain();
        scheduleKeepalive();
        auto producer = m_producer;
        producer->start(this);
    }

    void scheduleKeepalive()
    {
        const int every = m_context.settings.keepaliveS;
        if (every <= 0 || m_ended)
            return;
        m_keepalive.expires_after(std::chrono::seconds(every));
        std::weak_ptr<Session> weak = shared_from_this();
        m_keepalive.async_wait([weak, every](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || self->m_ended || self->m_closed)
                return;
            self->guarded([&] {
                if (std::chrono::steady_clock::now() - self->m_lastWrite >=
                    std::chrono::seconds(every)) {
                    self->streamBegin();
                    self->m_pending += wire::commentEvent("waiting for the model");
                    self->writeNext();
                }
                self->scheduleKeepalive();
            });
        });
    }

    void streamBegin() override
    {
        if (m_headQueued)
            return;
        m_headQueued = true;
        m_head = {http::status::ok, 11};
        m_head.set(http::field::server, serverName);
        m_head.set(http::field::content_type, "text/event-stream; charset=utf-8");
        m_head.set(http::field::cache_control, "no-cache");
        m_head.set("X-Accel-Buffering", "no");
        m_head.keep_alive(false);
        m_head.chunked(true);
        m_headSerializer.emplace(m_head);
        writeNext();
    }

    void streamEvent(std::string_view payload) override
    {
        m_pending += wire::dataEvent(payload);
        ++m_pieces;
        writeNext();
    }

    void streamDone() override
    {
        m_pending += wire::doneEvent;
        end();
    }

    void streamFail(int status, std::string_view type, std::string_view message) override
    {
        logLine("❌ [Server] Rewrite failed: " + std::string(message));
        if (!m_headQueued) {
            m_ended = true;
            m_producer.reset();
            m_keepalive.cancel();
            // The drain is already reading; the answer closes the connection after it.
            return respondError(status, type, message, true);
        }
        m_pending += wire::dataEvent(wire::errorObject(type, message));
        m_pending += wire::doneEvent;
        end();
    }

    bool streamWantsMore() const override { return m_pending.size() < maxPendingBytes; }

    void end()
    {
        m_ended = true;
        m_keepalive.cancel();
        if (m_producer)
            m_producer.reset();
        writeNext();
    }

    void writeNext()
    {
        if (m_writing || m_closed || !m_headQueued)
            return;
        auto self = shared_from_this();
        if (!m_headSent) {
            m_writing = true;
            arm(m_context.settings.clientTimeoutS);
            http::async_write_header(m_socket, *m_headSerializer,
                                     [self](beast::error_code ec, std::size_t) {
                                         self->guarded([&] {
                                             self->m_writing = false;
                                             self->disarm();
                                             if (ec)
                                                 return self->peerClosed();
                                             self->m_headSent = true;
                                             self->writeNext();
                                         });
                                     });
            return;
        }
        if (!m_pending.empty()) {
            m_inflight.swap(m_pending);
            m_pending.clear();
            m_writing = true;
            m_lastWrite = std::chrono::steady_clock::now();
            arm(m_context.settings.clientTimeoutS);
            net::async_write(m_socket, http::make_chunk(net::buffer(m_inflight)),
                             [self](beast::error_code ec, std::size_t) {
                                 self->guarded([&] {
                                     self->m_writing = false;
                                     self->disarm();
                                     self->m_inflight.clear();
                                     if (ec)
                                         return self->peerClosed();
                                     // A copy: the producer may finish, and be released,
                                     // inside resume().
                                     if (auto producer = self->m_producer)
                                         producer->resume();
                                     self->writeNext();
                                 });
                             });
            return;
        }
        if (m_ended && !m_lastSent) {
            m_writing = true;
            m_lastSent = true;
            arm(m_context.settings.clientTimeoutS);
            net::async_write(
                m_socket, http::make_chunk_last(), [self](beast::error_code ec, std::size_t) {
                    self->guarded([&] {
                        self->m_writing = false;
                        self->disarm();
                        if (ec)
                            return self->closeNow();
                        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - self->m_started);
                        logLine("✅ [Server] Rewrite streamed to " + self->m_peer + ": " +
                                std::to_string(self->m_pieces) + " pieces in " +
                                std::to_string(ms.count()) + " ms");
                        beast::error_code ignored;
                        self->m_socket.shutdown(tcp::socket::shutdown_send, ignored);
                        // The client closes its side; the drain then ends the session.
                        self->arm(2);
                        self->waitOnClient();
                    });
                });
        }
    }

    tcp::socket m_socket;
    std::shared_ptr<HttpServer::Shared> m_shared;
    ServerContext& m_context;
    tcp::endpoint m_peerEnd;
    std::string m_peer;
    std::optional<uid_t> m_peerUid;
    bool m_foreignPeer = false;
    bool m_ownerPending = false;
    bool m_readHeld = false;
    beast::error_code m_heldError;
    unsigned m_peerPort = 0;
    beast::flat_buffer m_buffer;
    std::optional<RequestParser> m_parser;
    http::request<http::string_body> m_request;
    net::steady_timer m_deadline;
    std::chrono::steady_clock::time_point m_deadlineAt =
        std::chrono::steady_clock::time_point::max();
    bool m_deadlineWaiting = false;
    net::steady_timer m_keepalive;
    bool m_timedOut = false;
    bool m_readingRequest = false;
    bool m_closed = false;
    bool m_draining = false;
    bool m_waitingOnClient = true; // from the start, until its request is read
    std::array<char, 4096> m_dropped{};

    // The connection table's own: where this connection stands in its list of those waiting
    // on their clients. Under the table's lock.
    std::list<Session*>::iterator m_tableEntry;
    bool m_inTable = false;
    bool m_leaving = false; // asked to make room

    std::shared_ptr<Producer> m_producer;
    http::response<http::empty_body> m_head;
    std::optional<http::response_serializer<http::empty_body>> m_headSerializer;
    std::string m_pending;
    std::string m_inflight;
    bool m_headQueued = false;
    bool m_headSent = false;
    bool m_writing = false;
    bool m_ended = false;
    bool m_lastSent = false;
    int m_pieces = 0;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastWrite = std::chrono::steady_clock::now();
};

ConnectionTable::Admission ConnectionTable::admit()
{
    std::shared_ptr<Session> leaving;
    {
        std::lock_guard lock(m_mutex);
        if (m_open < m_cap) {
            ++m_open;
            return Admission::Admitted;
        }
        if (m_leaving >= maxLeaving)
            return Admission::Wait;
        while (!m_waiting.empty() && !leaving) {
            Session* oldest = m_waiting.front();
            m_waiting.pop_front();
            oldest->m_inTable = false;
            // Empty when that connection is ending anyway.
            leaving = oldest->weak_from_this().lock();
        }
        if (!leaving)
            return m_leaving > 0 ? Admission::Wait : Admission::Refused;
        leaving->m_leaving = true;
        ++m_leaving;
        ++m_open;
    }
    auto executor = leaving->executor();
    net::post(executor, [leaving = std::move(leaving)] { leaving->makeRoom(); });
    return Admission::MadeRoom;
}

void ConnectionTable::released(Session& session)
{
    std::lock_guard lock(m_mutex);
    if (session.m_inTable)
        m_waiting.erase(session.m_tableEntry);
    if (session.m_leaving)
        --m_leaving;
    --m_open;
}

void ConnectionTable::notTaken()
{
    std::lock_guard lock(m_mutex);
    --m_open;
}

void ConnectionTable::stayed(Session& session)
{
    std::lock_guard lock(m_mutex);
    if (session.m_leaving) {
        session.m_leaving = false;
        --m_leaving;
    }
}

void ConnectionTable::waiting(Session& session)
{
    std::lock_guard lock(m_mutex);
    if (!session.m_inTable) {
        session.m_tableEntry = m_waiting.insert(m_waiting.end(), &session);
        session.m_inTable = true;
    }
}

void ConnectionTable::working(Session& session)
{
    std::lock_guard lock(m_mutex);
    if (session.m_inTable) {
        m_waiting.erase(session.m_tableEntry);
        session.m_inTable = false;
    }
}

// A connection refused for want of room hears so in one write that does not wait.
void refuseAtOnce(tcp::socket& socket)
{
    static const std::string answer = [] {
        const std::string body = wire::errorObject(
            "server_error", "This quorvel-server has as many connections open as it can take. "
                            "Try again in a moment.");
        return std::string("HTTP/1.1 503 Service Unavailable\r\nServer: ") + serverName +
               "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
               "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    beast::error_code ignored;
    socket.non_blocking(true, ignored);
    socket.write_some(net::buffer(answer), ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    // Request bytes left unread would make the close a reset, which can destroy the answer
    // before the client reads it: what has arrived is read first, without waiting for more.
    std::array<char, 4096> dropped;
    for (int i = 0; i < 16; ++i)
        if (socket.read_some(net::buffer(dropped), ignored) == 0)
            break;
    socket.close(ignored);
}

} // namespace

HttpServer::HttpServer(ServerContext& context, net::io_context& acceptor,
                       std::vector<net::io_context*> workers)
    : m_context(context), m_io(acceptor), m_workers(std::move(workers)),
      m_shared(std::make_shared<Shared>(context)), m_acceptor(acceptor), m_retry(acceptor),
      m_crowdingTimer(acceptor)
{}

bool HttpServer::listen(std::string* error)
{
    beast::error_code ec;
    tcp::resolver resolver(m_io);
    const auto results =
        resolver.resolve(m_context.settings.address, std::to_string(m_context.settings.port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || results.empty()) {
        *error = "cannot use the address " + m_context.settings.address + ": " + ec.message();
        return false;
    }
    const tcp::endpoint endpoint = results.begin()->endpoint();
    m_acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        m_acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        m_acceptor.bind(endpoint, ec);
    if (!ec)
        m_acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        std::ostringstream where;
        where << endpoint;
        *error = "cannot listen on " + where.str() + ": " + ec.message();
        if (ec == net::error::address_in_use) {
            const auto owner = listenerOwner(endpoint, m_context.procNet);
            if (owner && *owner != m_context.ownUid)
                *error = "cannot listen on " + where.str() +
                         ": the port is taken by another user's server (user " + userLabel(*owner) +
                         "). Start yours on a free port with --port N, and point Quorvel at "
                         "that port.";
            else
                *error += " (is another quorvel-server running?)";
        }
        return false;
    }
    accept();
    return true;
}

void HttpServer::stop()
{
    beast::error_code ignored;
    m_acceptor.close(ignored);
    m_retry.cancel();
    m_crowdingTimer.cancel();
    // A lookup under way finishes before the I/O contexts it answers to go.
    m_shared->lookups.stop();
    m_shared->lookups.join();
}

void HttpServer::accept()
{
    net::io_context& worker = *m_workers[m_next++ % m_workers.size()];
    m_acceptor.async_accept(worker, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted)
            return;
        if (!ec)
            return admit(std::move(socket));
        // Out of file descriptors, most likely (the limit of connections keeps a reserve, but
        // not against every case): try again a little later instead of spinning, and say so
        // once a second at most.
        const auto now = std::chrono::steady_clock::now();
        if (now - m_acceptFailureLogged >= std::chrono::seconds(1)) {
            m_acceptFailureLogged = now;
            logLine("❌ [Server] Could not accept a connection: " + ec.message());
        }
        m_retry.expires_after(std::chrono::milliseconds(100));
        m_retry.async_wait([this](beast::error_code ec) {
            if (!ec)
                accept();
        });
    });
}

void HttpServer::admit(tcp::socket socket)
{
    const auto admission = m_shared->connections.admit();
    if (admission == ConnectionTable::Admission::Wait) {
        // Room is on its way: this connection, and those behind it in the listen queue, wait
        // a moment for it.
        m_held.emplace(std::move(socket));
        m_retry.expires_after(std::chrono::milliseconds(1));
        m_retry.async_wait([this](beast::error_code ec) {
            if (ec)
                return;
            tcp::socket held = std::move(*m_held);
            m_held.reset();
            admit(std::move(held));
        });
        return;
    }
    if (admission == ConnectionTable::Admission::Refused) {
        refuseAtOnce(socket);
        noteCrowding(false);
        return accept();
    }
    if (admission == ConnectionTable::Admission::MadeRoom)
        noteCrowding(true);
    std::shared_ptr<Session> session;
    try {
        session = std::make_shared<Session>(std::move(socket), m_shared);
        // It waits on its client from the start, so it too can make room.
        m_shared->connections.waiting(*session);
    } catch (const std::exception& e) {
        if (!session)
            m_shared->connections.notTaken();
        logLine(std::string("❌ [Server] Could not take a connection: ") + e.what());
        return accept();
    }
    // The session lives on its socket's thread from the start.
    net::post(session->executor(), [session] { session->start(); });
    accept();
}

void HttpServer::noteCrowding(bool closedForRoom)
{
    ++(closedForRoom ? m_closedForRoom : m_refused);
    if (m_crowdingWaits)
        return;
    const auto next = m_crowdingLogged + std::chrono::seconds(1);
    if (std::chrono::steady_clock::now() >= next)
        return logCrowding();
    m_crowdingWaits = true;
    m_crowdingTimer.expires_at(next);
    m_crowdingTimer.async_wait([this](beast::error_code ec) {
        m_crowdingWaits = false;
        if (!ec)
            logCrowding();
    });
}

void HttpServer::logCrowding()
{
    m_crowdingLogged = std::chrono::steady_clock::now();
    std::string line = "🚦 [Server] At its limit of " + std::to_string(m_context.maxConnections) +
                       " connections (open-file limit " + std::to_string(m_context.openFileLimit) +
                       "):";
    if (m_closedForRoom > 0)
        line += " closed " + std::to_string(m_closedForRoom) +
                (m_closedForRoom == 1 ? " connection" : " connections") +
                " waiting on its client to make room" + (m_refused > 0 ? ";" : "");
    if (m_refused > 0)
        line += " refused " + std::to_string(m_refused) +
                (m_refused == 1 ? " new connection" : " new connections") +
                " while every one was at work";
    logLine(line);
    m_closedForRoom = 0;
    m_refused = 0;
}

} // namespace qserver
