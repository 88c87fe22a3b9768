// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Relay.h"
#include "Settings.h"
#include "TokenCheck.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>
#include <string>

namespace qserver {

// A line on standard output, flushed at once.
void logLine(const std::string& line);

struct ServerContext {
    ServerContext(boost::asio::io_context& io, const Settings& settings);

    boost::asio::io_context& io;
    const Settings& settings;
    TokenCheck tokens;
    std::optional<RelayConfig> relay;
    std::string versionJson;
};

// Accepts connections and gives each a session; everything runs on the io_context's thread.
class HttpServer {
public:
    explicit HttpServer(ServerContext& context);
    // False with a reason when the address cannot be bound.
    bool listen(std::string* error);
    boost::asio::ip::tcp::endpoint endpoint() const { return m_acceptor.local_endpoint(); }
    void stop();

private:
    void accept();
    ServerContext& m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
};

} // namespace qserver
