// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Relay.h"
#include "Settings.h"
#include "TokenCheck.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qserver {

// A line on standard output, flushed at once.
void logLine(const std::string& line);

// What every connection reads and nothing writes after start-up, so the I/O threads share it
// without locks.
struct ServerContext {
    explicit ServerContext(const Settings& settings);

    const Settings& settings;
    TokenCheck tokens;
    std::optional<RelayConfig> relay;
    std::string versionJson;
    // Listening on loopback: requests must also be addressed to loopback (see Session).
    bool loopback = false;
    // On loopback without tokens, any token is accepted, so the connection itself must come
    // from the user this server runs as: other users of the machine are refused.
    bool ownerOnly = false;
    uid_t ownUid = 0;
    std::string procNet; // where the socket tables are read from
};

// Whether a Host header names this machine's loopback interface: localhost, 127.x.y.z or
// [::1], with or without a port. An empty one (HTTP/1.0) counts as loopback.
bool isLoopbackHost(std::string_view host);

// Accepts connections on one I/O context and hands each to the next of the worker contexts,
// one thread each. A connection and its upstream transfer stay on their context's thread
// for their whole life, so nothing of theirs needs a lock.
class HttpServer {
public:
    HttpServer(ServerContext& context, boost::asio::io_context& acceptor,
               std::vector<boost::asio::io_context*> workers);
    // False with a reason when the address cannot be bound.
    bool listen(std::string* error);
    boost::asio::ip::tcp::endpoint endpoint() const { return m_acceptor.local_endpoint(); }
    void stop();

private:
    void accept();
    ServerContext& m_context;
    boost::asio::io_context& m_io;
    std::vector<boost::asio::io_context*> m_workers;
    std::size_t m_next = 0;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
};

} // namespace qserver
