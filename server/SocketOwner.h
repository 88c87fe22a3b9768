// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which user a TCP socket on this machine belongs to: asked of the kernel for the one socket
// (its socket diagnostics, over netlink), or read from its socket tables (net/tcp and net/tcp6
// under /proc). A client on loopback is a socket of this machine, so its owner tells which
// local user is talking to the server.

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

// The kernel's answer for the one connection, looked up by its two addresses: answered is
// false when the kernel offers no socket diagnostics; owner is empty when it knows no such
// connection (nor one that is only a listener or what is left of a closed one).
struct KernelAnswer {
    bool answered = false;
    std::optional<uid_t> owner;
};
KernelAnswer askKernelForOwner(const boost::asio::ip::tcp::endpoint& local,
                               const boost::asio::ip::tcp::endpoint& remote);

// The owner of the connection as the kernel says, or as the tables under procNet say where
// the kernel cannot answer. The cost of the kernel's answer does not grow with the number of
// sockets on the machine; the tables' does.
std::optional<uid_t> socketOwner(const boost::asio::ip::tcp::endpoint& local,
                                 const boost::asio::ip::tcp::endpoint& remote,
                                 const std::string& procNet = defaultProcNet);

// The owner of a socket listening where `at` would listen: same port, and the same address
// or a wildcard on either side.
std::optional<uid_t> listenerOwner(const boost::asio::ip::tcp::endpoint& at,
                                   const std::string& procNet = defaultProcNet);

// The user's login name, or "uid N" when the user database has none.
std::string userLabel(uid_t uid);

} // namespace qserver
