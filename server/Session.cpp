// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include "Demo.h"
#include "DemoStream.h"
#include "HttpRead.h"
#include "Log.h"
#include "Protocol.h"
#include "SocketOwner.h"
#include "wire/Characters.h"
#include "wire/Reply.h"
#include "wire/Request.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/write.hpp>

#include <chrono>

namespace qserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

Session::Session(tcp::socket socket, std::shared_ptr<SharedState> shared)
    : Connection(std::move(socket), shared), m_context(shared->context), m_buffer(maxUnparsedBytes)
{}

Session::~Session()
{
    if (m_reply)
        m_reply->stop();
}

std::shared_ptr<Session> Session::self()
{
    return std::static_pointer_cast<Session>(shared_from_this());
}

void Session::start()
{
    guarded([&] {
        if (m_context.ownerOnly)
            checkOwner();
        readRequest();
    });
}

// ---- who is asking ----

// The client's socket is one of this machine's: the kernel says whose it is. Asked at once,
// while the client is surely still connected, on the lookup thread; the request is read
// meanwhile and waits for the answer.
void Session::checkOwner()
{
    beast::error_code ec;
    const tcp::endpoint here = socket().local_endpoint(ec);
    m_foreignPeer = true;
    m_peerPort = peerEnd().port();
    if (ec || peerEnd().port() == 0)
        return;
    m_ownerPending = true;
    net::post(shared().lookups,
              [self = self(), executor = executor(), peer = peerEnd(), here]() mutable {
                  const auto uid = socketOwner(peer, here, self->m_context.procNet);
                  // The connection is handed back whole: the lookup thread keeps no hold of it.
                  net::post(executor, [self = std::move(self), uid] {
                      self->guarded([&] { self->ownerKnown(uid); });
                  });
              });
}

void Session::ownerKnown(std::optional<uid_t> uid)
{
    m_ownerPending = false;
    m_peerUid = uid;
    m_foreignPeer = !m_peerUid || *m_peerUid != m_context.ownUid;
    if (m_readHeld && !closed()) {
        m_readHeld = false;
        onRead(m_heldError);
    }
}

void Session::refuseForeignPeer()
{
    if (m_peerUid)
        logLine("🔐 [Server] Refused a connection from " + peer() + " port " +
                std::to_string(m_peerPort) + " of another user (" + userLabel(*m_peerUid) +
                "): with no tokens configured this server answers only its own user, " +
                userLabel(m_context.ownUid));
    else
        logLine("🔐 [Server] Refused a connection from " + peer() + " port " +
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

// ---- requests and whole answers ----

void Session::readRequest()
{
    m_parser.emplace();
    limitRequestParser(*m_parser);
    arm(m_context.settings.clientTimeoutS);
    m_readingRequest = true;
    waitOnClient();
    readUntil(
        socket(), m_buffer, *m_parser, [](const auto& parser) { return parser.is_done(); },
        [self = self()](beast::error_code ec) { self->guarded([&] { self->onRead(ec); }); });
}

void Session::onRead(beast::error_code ec)
{
    m_readingRequest = false;
    disarm();
    stopWaitingOnClient();
    if (ec == http::error::end_of_stream || (ec && closed()))
        return closeNow();
    // Whose the connection is decides first; the request waits for the answer.
    if (m_ownerPending) {
        m_readHeld = true;
        m_heldError = ec;
        return;
    }
    // Another user's client hears only that, whatever it sent.
    if (m_foreignPeer)
        return ec && timedOut() && !m_parser->got_some() ? closeNow() : refuseForeignPeer();
    if (ec && timedOut()) {
        // An idle keep-alive just ends; a request begun and not finished hears why.
        if (!m_parser->got_some())
            return closeNow();
        logLine("⏱️ [Server] A client from " + peer() + " was too slow to send its request");
        return respondError(408, wire::invalidRequestType, "The request did not arrive in time.",
                            true);
    }
    if (ec) {
        const RequestRefusal refusal = refusalFor(ec);
        return respondError(refusal.status, wire::invalidRequestType, refusal.message, true);
    }
    m_request = m_parser->release();
    handle();
}

void Session::handle()
{
    const std::string path = routePath(m_request.target());
    const std::string& base = m_context.settings.basePath;
    const std::string rewritePath = base + std::string(wire::rewritePath);
    const bool keepAlive = m_request.keep_alive();
    const auto method = m_request.method();
    // A web page can point a name of its own at 127.0.0.1 and then talk to this server as if
    // it were its own site (DNS rebinding); its requests still carry that name.
    const auto host = m_request[http::field::host];
    if (m_context.loopback && !isLoopbackHost(std::string_view(host.data(), host.size()))) {
        logLine("🔐 [Server] Refused a request from " + peer() + " addressed to another host");
        return respondError(403, wire::invalidRequestType,
                            "This server answers only requests addressed to this machine's "
                            "loopback address (Host 127.0.0.1 or localhost).",
                            true);
    }
    if (path == base + "/version") {
        if (method != http::verb::get && method != http::verb::head)
            return respondError(405, wire::invalidRequestType, "Use GET for " + path + ".",
                                !keepAlive, "GET, HEAD");
        return respond(200, m_context.versionJson, !keepAlive);
    }
    if (path == rewritePath) {
        if (method != http::verb::post)
            return respondError(405, wire::invalidRequestType, "Use POST for " + path + ".",
                                !keepAlive, "POST");
        return rewrite();
    }
    respondError(404, "not_found_error",
                 "Nothing here at " + path + ". This server answers POST " + rewritePath +
                     " and GET " + base + "/version.",
                 !keepAlive);
}

void Session::respondError(int status, std::string_view type, std::string_view message, bool close,
                           const char* allow)
{
    respond(status, wire::errorObject(type, message), close, allow);
}

void Session::respond(int status, std::string body, bool close, const char* allow)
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
    if (head) {
        auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
        http::async_write_header(
            socket(), *serializer,
            [self = self(), response, serializer, close](beast::error_code ec, std::size_t) {
                self->guarded([&] { self->onResponded(ec, close); });
            });
        return;
    }
    http::async_write(socket(), *response,
                      [self = self(), response, close](beast::error_code ec, std::size_t) {
                          self->guarded([&] { self->onResponded(ec, close); });
                      });
}

void Session::onResponded(beast::error_code ec, bool close)
{
    disarm();
    if (ec)
        return closeNow();
    if (close)
        return lingerClose();
    m_request = {};
    readRequest();
}

// ---- the rewrite ----

void Session::rewrite()
{
    const auto authorization = m_request[http::field::authorization];
    const std::string_view token =
        bearerToken(std::string_view(authorization.data(), authorization.size()));
    if (!m_context.tokens.accepts(token)) {
        logLine(std::string("🔐 [Server] Refused a rewrite from ") + peer() + ": " +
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
        logLine("❌ [Server] Refused a rewrite from " + peer() + ": " + refusal->message);
        return respondError(refusal->status, refusal->type, refusal->message,
                            !m_request.keep_alive());
    }
    const RewriteRequest& request = std::get<RewriteRequest>(parsed);
    m_request = {};
    m_reply = std::make_unique<StreamedReply>(
        *this, m_context, [this](int status, std::string_view type, std::string_view message) {
            respondError(status, type, message, true);
        });
    logLine("📥 [Server] Rewrite from " + peer() + ": tone " + request.tone.toStdString() + ", " +
            std::to_string(wire::characterCount(request.text)) + " characters, " +
            std::to_string(request.examples.size()) + " samples");

    std::shared_ptr<Producer> producer =
        m_context.relay
            ? makeUpstreamCall(executor(), *m_context.relay,
                               upstreamRequestBody(request, m_context.relay->model))
            : makeDemoStream(executor(), streamPieces(demoRewrite(request.text, request.tone)),
                             m_context.settings.demoDelayMs);
    // The client sends nothing more; a read that ends means it has gone.
    drain();
    m_reply->start(std::move(producer));
}

// ---- the connection's hooks ----

void Session::deadlinePassed()
{
    // A request still coming in is answered (408); anything else just ends.
    if (m_readingRequest) {
        beast::error_code ignored;
        socket().cancel(ignored);
        return;
    }
    if (m_reply && m_reply->underway())
        logLine("⏱️ [Server] The client from " + peer() + " stopped reading; rewrite stopped");
    closeNow();
}

void Session::clientGone()
{
    if (m_reply && m_reply->underway()) {
        logLine("👋 [Server] The client from " + peer() + " went away; rewrite stopped after " +
                std::to_string(m_reply->pieces()) + " pieces");
        m_reply->stop();
    }
}

void Session::closing()
{
    if (m_reply)
        m_reply->stop();
}

} // namespace qserver
