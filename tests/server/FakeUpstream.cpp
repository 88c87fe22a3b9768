// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeUpstream.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace servertest {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

FakeUpstream::Script& FakeUpstream::Script::head(int status, std::string contentType)
{
    steps.push_back({Step::Kind::Head, status, std::move(contentType), {}, {}, 0});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::chunk(std::string bytes)
{
    steps.push_back({Step::Kind::Chunk, 0, {}, std::move(bytes), {}, 0});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::raw(std::string bytes)
{
    steps.push_back({Step::Kind::Raw, 0, {}, std::move(bytes), {}, 0});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::repeat(std::string bytes, std::size_t times, bool raw)
{
    steps.push_back(
        {raw ? Step::Kind::Raw : Step::Kind::Chunk, 0, {}, std::move(bytes), {}, 0, times});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::delta(const std::string& content)
{
    const QJsonObject choice{
        {QStringLiteral("index"), 0},
        {QStringLiteral("delta"),
         QJsonObject{{QStringLiteral("content"), QString::fromStdString(content)}}},
        {QStringLiteral("finish_reason"), QJsonValue::Null}};
    const QJsonObject chunk{{QStringLiteral("id"), QStringLiteral("chatcmpl-fake")},
                            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                            {QStringLiteral("model"), QStringLiteral("fake-model")},
                            {QStringLiteral("choices"), QJsonArray{choice}}};
    return event(QJsonDocument(chunk).toJson(QJsonDocument::Compact).toStdString());
}
FakeUpstream::Script& FakeUpstream::Script::gate(std::string name)
{
    steps.push_back({Step::Kind::Gate, 0, {}, {}, std::move(name), 0});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::pause(int ms)
{
    steps.push_back({Step::Kind::Pause, 0, {}, {}, {}, ms});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::drop()
{
    steps.push_back({Step::Kind::Drop, 0, {}, {}, {}, 0});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::hang()
{
    steps.push_back({Step::Kind::Hang, 0, {}, {}, {}, 0});
    return *this;
}
FakeUpstream::Script& FakeUpstream::Script::whole(int status, std::string body,
                                                  std::string contentType)
{
    steps.push_back({Step::Kind::Whole, status, std::move(contentType), std::move(body), {}, 0});
    return *this;
}

FakeUpstream::FakeUpstream() = default;

FakeUpstream::~FakeUpstream()
{
    m_stopping = true;
    m_changed.notify_all();
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& t : m_connections)
        t.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

bool FakeUpstream::listen(const std::string& certFile, const std::string& keyFile)
{
    if (!certFile.empty()) {
        auto ctx = std::make_shared<net::ssl::context>(net::ssl::context::tls_server);
        beast::error_code ec;
        ctx->use_certificate_chain_file(certFile, ec);
        if (!ec)
            ctx->use_private_key_file(keyFile, net::ssl::context::pem, ec);
        if (ec)
            return false;
        m_tls = ctx;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 64) != 0)
        return false;
    socklen_t length = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

std::string FakeUpstream::baseUrl() const
{
    return (m_tls ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(m_port) + "/v1";
}

void FakeUpstream::setScript(Script script)
{
    std::lock_guard lock(m_mutex);
    m_script = std::move(script);
}

void FakeUpstream::release(const std::string& gate)
{
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(gate);
    }
    m_changed.notify_all();
}

std::vector<FakeUpstream::Request> FakeUpstream::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FakeUpstream::acceptLoop()
{
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

// Waits out a gate, pause or hang while watching the connection; false once the peer has
// closed it (or the fake is stopping).
bool FakeUpstream::waitStep(int fd, const Step& step)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
    for (;;) {
        if (m_stopping)
            return false;
        if (step.kind == Step::Kind::Pause && std::chrono::steady_clock::now() >= until)
            return true;
        if (step.kind == Step::Kind::Gate) {
            std::lock_guard lock(m_mutex);
            if (m_released.count(step.gate))
                return true;
        }
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 10) > 0) {
            char c;
            if ((p.revents & (POLLRDHUP | POLLHUP | POLLERR)) ||
                ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
                return false;
        }
    }
}

void FakeUpstream::serve(int fd)
{
    ++m_open;
    net::io_context io;
    tcp::socket socket(io);
    socket.assign(tcp::v4(), fd);
    socket.set_option(tcp::no_delay(true));
    if (m_tls) {
        net::ssl::stream<tcp::socket&> tls(socket,
                                           *std::static_pointer_cast<net::ssl::context>(m_tls));
        beast::error_code ec;
        tls.handshake(net::ssl::stream_base::server, ec);
        if (!ec)
            exchange(tls, fd);
    } else {
        exchange(socket, fd);
    }
    beast::error_code ignored;
    socket.close(ignored);
    --m_open;
}

template <class Stream> void FakeUpstream::exchange(Stream& stream, int fd)
{
    tcp::socket& socket = beast::get_lowest_layer(stream);
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    beast::error_code ec;
    http::read(stream, buffer, request, ec);
    if (ec)
        return;
    Script script;
    {
        std::lock_guard lock(m_mutex);
        Request r;
        r.method = std::string(request.method_string());
        r.target = std::string(request.target());
        for (const auto& field : request) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            r.headers[name] = std::string(field.value());
        }
        r.body = request.body();
        m_requests.push_back(std::move(r));
        script = m_script;
    }

    http::response<http::empty_body> head;
    std::optional<http::response_serializer<http::empty_body>> serializer;
    bool peerGone = false;
    for (const Step& step : script.steps) {
        if (peerGone || ec)
            break;
        switch (step.kind) {
        case Step::Kind::Head:
            head = {http::int_to_status(unsigned(step.status)), 11};
            head.set(http::field::content_type, step.contentType);
            head.set(http::field::cache_control, "no-cache");
            head.chunked(true);
            serializer.emplace(head);
            http::write_header(stream, *serializer, ec);
            break;
        case Step::Kind::Chunk:
            for (std::size_t i = 0; i < step.times && !ec; ++i)
                net::write(stream, http::make_chunk(net::buffer(step.bytes)), ec);
            break;
        case Step::Kind::Raw:
            for (std::size_t i = 0; i < step.times && !ec; ++i)
                net::write(stream, net::buffer(step.bytes), ec);
            break;
        case Step::Kind::Whole: {
            http::response<http::string_body> whole{http::int_to_status(unsigned(step.status)), 11};
            whole.set(http::field::content_type, step.contentType);
            whole.body() = step.bytes;
            whole.prepare_payload();
            http::write(stream, whole, ec);
            break;
        }
        case Step::Kind::Gate:
        case Step::Kind::Pause:
            peerGone = !waitStep(fd, step);
            break;
        case Step::Kind::Hang: {
            Step forever = step;
            forever.kind = Step::Kind::Gate;
            forever.gate = "\x01never";
            peerGone = !waitStep(fd, forever);
            break;
        }
        case Step::Kind::Drop:
            // A chunk that announces 16 bytes and brings 3: the transfer is cut mid-chunk.
            net::write(stream, net::buffer(std::string_view("10\r\nabc")), ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
    }
    if (!peerGone && !ec && serializer)
        net::write(stream, http::make_chunk_last(), ec);
    if ((peerGone || ec) && !m_stopping)
        ++m_closedByPeer;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    // Let the other side read everything before the socket goes.
    Step linger;
    linger.kind = Step::Kind::Pause;
    linger.ms = 2000;
    if (!peerGone)
        waitStep(fd, linger);
}

} // namespace servertest
