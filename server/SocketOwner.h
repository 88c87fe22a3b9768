// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which user a TCP socket on this machine belongs to, read from the kernel's socket tables
// (net/tcp and net/tcp6 under /proc). A client on loopback is a socket of this machine, so
// its owner tells which local user is talking to the server.

#include <boost/asio/ip/tcp.hpp>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qserver {

inline constexpr const char* defaultProcNet = "/proc/net";

// An address and port as the tables hold them: IPv4 addresses in their IPv6-mapped form, so
// both tables compare alike.
struct SocketAddress {
    std::array<unsigned char, 16> bytes{};
    std::uint16_t port = 0;
    bool operator==(const SocketAddress& other) const = default;
    bool unspecified() const;
};

SocketAddress socketAddress(const boost::asio::ip::tcp::endpoint& endpoint);

// One row of a table.
struct SocketEntry {
    SocketAddress local;
    SocketAddress remote;
    int state = 0; // the kernel's TCP state; 10 is listening
    uid_t uid = 0;
};

// One line of a table; nullopt for the header line and anything malformed.
std::optional<SocketEntry> parseSocketLine(std::string_view line);

// The owner of the socket whose own address is `local` and whose other end is `remote`.
// For a client of this server: local is the client's address (the server socket's remote
// endpoint), remote is the server's. Nullopt when no table lists it.
std::optional<uid_t> connectionOwner(const boost::asio::ip::tcp::endpoint& local,
                                     const boost::asio::ip::tcp::endpoint& remote,
                                     const std::string& procNet = defaultProcNet);

// The owner of a socket listening where `at` would listen: same port, and the same address
// or a wildcard on either side.
std::optional<uid_t> listenerOwner(const boost::asio::ip::tcp::endpoint& at,
                                   const std::string& procNet = defaultProcNet);

// The user's login name, or "uid N" when the user database has none.
std::string userLabel(uid_t uid);

} // namespace qserver
