// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Log.h"
#include "Relay.h"
#include "Settings.h"
#include "TokenCheck.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qserver {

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
    // Connections served at once, and the open-file limit they were counted from.
    std::size_t maxConnections = 1000;
    std::size_t openFileLimit = 1024;
};

// Raises the process's soft limit of open files to its hard limit; returns the soft limit
// then in force.
std::size_t raiseOpenFileLimit();

// How many connections a server may hold open under an open-file limit: what is left after
// the descriptors of its own (standard streams, listener, one event queue per thread and the
// lookups beside them), one descriptor per connection, two in relay mode (the upstream's).
std::size_t connectionCap(std::size_t openFileLimit, bool relay, unsigned threads);

// Whether a Host header names this machine's loopback interface: localhost, 127.x.y.z or
// [::1], with or without a port. An empty one (HTTP/1.0) counts as loopback.
bool isLoopbackHost(std::string_view host);

// The request path as routed: doubled slashes collapsed, the query dropped ("/v1//version?x"
// is "/v1/version").
std::string routePath(std::string_view target);
// Whether a Content-Type value names JSON (parameters such as a charset aside).
bool isJsonContentType(std::string_view value);

// A client's request is read with this parser, its head and body bounded.
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
void limitRequestParser(RequestParser& parser);
// How a request that could not be read (other than for time) is answered.
struct RequestRefusal {
    int status = 400;
    std::string message;
};
RequestRefusal refusalFor(boost::system::error_code ec);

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

    struct Shared; // what the server's connections share, alive while one of them is

private:
    void accept();
    // Admits the connection or refuses it, then accepts the next one.
    void admit(boost::asio::ip::tcp::socket socket);
    // Connections refused, or closed to make room, are told in one line a second at most.
    void noteCrowding(bool closedForRoom);
    void logCrowding();
    ServerContext& m_context;
    boost::asio::io_context& m_io;
    std::vector<boost::asio::io_context*> m_workers;
    std::size_t m_next = 0;
    std::shared_ptr<Shared> m_shared;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    std::optional<boost::asio::ip::tcp::socket> m_held; // waiting for room
    boost::asio::steady_timer m_crowdingTimer;
    std::chrono::steady_clock::time_point m_crowdingLogged;
    std::chrono::steady_clock::time_point m_acceptFailureLogged;
    bool m_crowdingWaits = false;
    std::size_t m_refused = 0;
    std::size_t m_closedForRoom = 0;
};

} // namespace qserver
