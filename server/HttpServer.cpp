// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpServer.h"

#include "Connection.h"
#include "Log.h"
#include "Session.h"
#include "SocketOwner.h"
#include "wire/Reply.h"

#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/error.hpp>

#include <array>
#include <sstream>

namespace qserver {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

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
      m_shared(std::make_shared<SharedState>(context)), m_acceptor(acceptor), m_retry(acceptor),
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
