// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SocketOwner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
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

// ---- the kernel's socket diagnostics ----

enum class Diagnosis { Found, NoSuchSocket, Failed };

SocketAddress diagAddress(std::uint8_t family, const __be32* address, __be16 port)
{
    SocketAddress out;
    if (family == AF_INET) {
        out.bytes[10] = out.bytes[11] = 0xff;
        std::memcpy(out.bytes.data() + 12, address, 4);
    } else {
        std::memcpy(out.bytes.data(), address, 16);
    }
    out.port = ntohs(port);
    return out;
}

// One exact lookup: the socket whose own address is `local` and whose other end is `remote`
// (the kernel also answers with a listener on `local` when there is no such connection).
Diagnosis diagnose(const SocketAddress& local, const SocketAddress& remote, inet_diag_msg* found)
{
    const bool v4 = isV4Mapped(local.bytes) && isV4Mapped(remote.bytes);
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return Diagnosis::Failed;
    // A kernel that has not answered within a second is taken for one that cannot.
    const timeval patience{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.header.nlmsg_seq = 1;
    query.request.sdiag_family = v4 ? AF_INET : AF_INET6;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0U;
    inet_diag_sockid& id = query.request.id;
    id.idiag_sport = htons(local.port);
    id.idiag_dport = htons(remote.port);
    std::memcpy(id.idiag_src, local.bytes.data() + (v4 ? 12 : 0), v4 ? 4 : 16);
    std::memcpy(id.idiag_dst, remote.bytes.data() + (v4 ? 12 : 0), v4 ? 4 : 16);
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char reply[1024];
    ssize_t n = -1;
    if (::sendto(fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) == ssize_t(sizeof query)) {
        do
            n = ::recv(fd, reply, sizeof reply, 0);
        while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (n < 0 || !NLMSG_OK(header, std::size_t(n)))
        return Diagnosis::Failed;
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        return header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT
                   ? Diagnosis::NoSuchSocket
                   : Diagnosis::Failed;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return Diagnosis::Failed;
    std::memcpy(found, NLMSG_DATA(header), sizeof *found);
    return Diagnosis::Found;
}

// The kernel also says "no such socket" when it has no TCP diagnostics at all. Whether it has
// them is seen once, by asking for a listener made for the purpose.
bool kernelHasDiagnostics()
{
    static const bool has = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        bool answered = false;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            ::listen(fd, 1) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0) {
            const auto here =
                socketAddress({boost::asio::ip::address_v4::loopback(), ntohs(at.sin_port)});
            inet_diag_msg found{};
            answered = diagnose(here, socketAddress({boost::asio::ip::address_v4::any(), 0}),
                                &found) == Diagnosis::Found;
        }
        if (fd >= 0)
            ::close(fd);
        return answered;
    }();
    return has;
}

} // namespace

KernelAnswer askKernelForOwner(const boost::asio::ip::tcp::endpoint& local,
                               const boost::asio::ip::tcp::endpoint& remote)
{
    const SocketAddress from = socketAddress(local);
    const SocketAddress to = socketAddress(remote);
    inet_diag_msg found{};
    KernelAnswer answer;
    switch (diagnose(from, to, &found)) {
    case Diagnosis::Failed:
        return answer;
    case Diagnosis::NoSuchSocket:
        answer.answered = kernelHasDiagnostics();
        return answer;
    case Diagnosis::Found:
        break;
    }
    answer.answered = true;
    // Only the connection asked for: not a listener on its address, nor a time-wait entry,
    // which names no user.
    if (found.idiag_state != listenState && found.idiag_state != timeWaitState &&
        diagAddress(found.idiag_family, found.id.idiag_src, found.id.idiag_sport) == from &&
        diagAddress(found.idiag_family, found.id.idiag_dst, found.id.idiag_dport) == to)
        answer.owner = found.idiag_uid;
    return answer;
}

std::optional<uid_t> socketOwner(const boost::asio::ip::tcp::endpoint& local,
                                 const boost::asio::ip::tcp::endpoint& remote,
                                 const std::string& procNet)
{
    const KernelAnswer kernel = askKernelForOwner(local, remote);
    if (kernel.answered)
        return kernel.owner;
    return connectionOwner(local, remote, procNet);
}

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
