// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ServerContext.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qserver {

struct SharedState;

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
    // Admits the connection or refuses it, then accepts the next one.
    void admit(boost::asio::ip::tcp::socket socket);
    // Connections refused, or closed to make room, are told in one line a second at most.
    void noteCrowding(bool closedForRoom);
    void logCrowding();
    ServerContext& m_context;
    boost::asio::io_context& m_io;
    std::vector<boost::asio::io_context*> m_workers;
    std::size_t m_next = 0;
    std::shared_ptr<SharedState> m_shared;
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
