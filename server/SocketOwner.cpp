// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SocketOwner.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace qserver {

namespace {

constexpr int timeWaitState = 0x06;
constexpr int listenState = 0x0A;

bool isV4Mapped(const std::array<unsigned char, 16>& b)
{
    for (int i = 0; i < 10; ++i)
        if (b[i] != 0)
            return false;
    return b[10] == 0xff && b[11] == 0xff;
}

// "0100007F:1F90" or the 32-digit IPv6 form. Each group of eight digits is a 32-bit word as
// the kernel holds it in memory, printed as a number: reading it back as a number and laying
// it out in this machine's byte order gives the address's bytes.
std::optional<SocketAddress> parseAddress(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view hex = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if ((hex.size() != 8 && hex.size() != 32) || port.size() != 4)
        return std::nullopt;
    unsigned char raw[16];
    for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
        std::uint32_t value = 0;
        const char* begin = hex.data() + word * 8;
        const auto [end, ec] = std::from_chars(begin, begin + 8, value, 16);
        if (ec != std::errc() || end != begin + 8)
            return std::nullopt;
        std::memcpy(raw + word * 4, &value, 4);
    }
    SocketAddress address;
    if (hex.size() == 8) {
        address.bytes[10] = address.bytes[11] = 0xff;
        std::memcpy(address.bytes.data() + 12, raw, 4);
    } else {
        std::memcpy(address.bytes.data(), raw, 16);
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value, 16);
    if (ec != std::errc() || end != port.data() + port.size())
        return std::nullopt;
    address.port = std::uint16_t(value);
    return address;
}

// Runs `match` on every row of net/tcp and then net/tcp6, up to the first that matches.
std::optional<uid_t> findOwner(const std::string& procNet,
                               const std::function<bool(const SocketEntry&)>& match)
{
    for (const char* table : {"/tcp", "/tcp6"}) {
        std::ifstream in(procNet + table);
        std::string line;
        while (std::getline(in, line))
            if (const auto entry = parseSocketLine(line); entry && match(*entry))
                return entry->uid;
    }
    return std::nullopt;
}

} // namespace

bool SocketAddress::unspecified() const
{
    const bool v4 = isV4Mapped(bytes);
    for (std::size_t i = v4 ? 12 : 0; i < bytes.size(); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

SocketAddress socketAddress(const boost::asio::ip::tcp::endpoint& endpoint)
{
    SocketAddress out;
    const auto address = endpoint.address();
    out.bytes = address.is_v4()
                    ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, address.to_v4())
                          .to_bytes()
                    : address.to_v6().to_bytes();
    out.port = endpoint.port();
    return out;
}

std::optional<SocketEntry> parseSocketLine(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (fields.size() < 8) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos)
            break;
        const auto end = std::min(line.find_first_of(" \t", at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    // sl, local, remote, state, queues, timer, retransmits, uid.
    if (fields.size() < 8 || fields[0].empty() || fields[0].back() != ':')
        return std::nullopt;
    SocketEntry entry;
    const auto local = parseAddress(fields[1]);
    const auto remote = parseAddress(fields[2]);
    if (!local || !remote)
        return std::nullopt;
    entry.local = *local;
    entry.remote = *remote;
    const auto [stateEnd, stateEc] =
        std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), entry.state, 16);
    unsigned long uid = 0;
    const auto [uidEnd, uidEc] =
        std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
    if (stateEc != std::errc() || stateEnd != fields[3].data() + fields[3].size() ||
        uidEc != std::errc() || uidEnd != fields[7].data() + fields[7].size())
        return std::nullopt;
    entry.uid = uid_t(uid);
    return entry;
}

std::optional<uid_t> connectionOwner(const boost::asio::ip::tcp::endpoint& local,
                                     const boost::asio::ip::tcp::endpoint& remote,
                                     const std::string& procNet)
{
    const SocketAddress from = socketAddress(local);
    const SocketAddress to = socketAddress(remote);
    return findOwner(procNet, [&](const SocketEntry& e) {
        // A time-wait row is what is left of a closed socket; it names no user.
        return e.state != listenState && e.state != timeWaitState && e.local == from &&
               e.remote == to;
    });
}

std::optional<uid_t> listenerOwner(const boost::asio::ip::tcp::endpoint& at,
                                   const std::string& procNet)
{
    const SocketAddress where = socketAddress(at);
    return findOwner(procNet, [&](const SocketEntry& e) {
        return e.state == listenState && e.local.port == where.port &&
               (e.local.bytes == where.bytes || e.local.unspecified() || where.unspecified());
    });
}

std::string userLabel(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

} // namespace qserver
