// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StreamedReply.h"

#include "Connection.h"
#include "Log.h"
#include "ServerContext.h"
#include "wire/Reply.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/write.hpp>

namespace qserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

// What may wait for the client before the producer is asked to wait too.
constexpr std::size_t maxPendingBytes = 256 * 1024;

} // namespace

StreamedReply::StreamedReply(Connection& connection, const ServerContext& context, Refuse refuse)
    : m_connection(connection), m_context(context), m_refuse(std::move(refuse)),
      m_keepalive(connection.executor())
{}

void StreamedReply::start(std::shared_ptr<Producer> producer)
{
    m_producer = std::move(producer);
    scheduleKeepalive();
    // A copy: the producer may finish, and be released, inside start().
    auto started = m_producer;
    started->start(this);
}

void StreamedReply::stop()
{
    m_keepalive.cancel();
    if (m_producer) {
        m_producer->cancel();
        m_producer.reset();
    }
}

void StreamedReply::scheduleKeepalive()
{
    const int every = m_context.settings.keepaliveS;
    if (every <= 0 || m_ended)
        return;
    m_keepalive.expires_after(std::chrono::seconds(every));
    std::weak_ptr<Connection> weak = m_connection.shared_from_this();
    m_keepalive.async_wait([this, weak, every](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || m_ended || m_connection.closed())
            return;
        self->guarded([&] {
            if (std::chrono::steady_clock::now() - m_lastWrite >= std::chrono::seconds(every)) {
                streamBegin();
                m_pending += wire::commentEvent("waiting for the model");
                writeNext();
            }
            scheduleKeepalive();
        });
    });
}

void StreamedReply::streamBegin()
{
    if (m_headQueued)
        return;
    m_headQueued = true;
    m_head = {http::status::ok, 11};
    m_head.set(http::field::server, serverName);
    m_head.set(http::field::content_type, "text/event-stream; charset=utf-8");
    m_head.set(http::field::cache_control, "no-cache");
    m_head.set("X-Accel-Buffering", "no");
    m_head.keep_alive(false);
    m_head.chunked(true);
    m_headSerializer.emplace(m_head);
    writeNext();
}

void StreamedReply::streamEvent(std::string_view payload)
{
    m_pending += wire::dataEvent(payload);
    ++m_pieces;
    writeNext();
}

void StreamedReply::streamDone()
{
    m_pending += wire::doneEvent;
    end();
}

void StreamedReply::streamFail(int status, std::string_view type, std::string_view message)
{
    logLine("❌ [Server] Rewrite failed: " + std::string(message));
    if (!m_headQueued) {
        m_ended = true;
        m_producer.reset();
        m_keepalive.cancel();
        // The drain is already reading; the answer closes the connection after it.
        return m_refuse(status, type, message);
    }
    m_pending += wire::dataEvent(wire::errorObject(type, message));
    m_pending += wire::doneEvent;
    end();
}

bool StreamedReply::streamWantsMore() const
{
    return m_pending.size() < maxPendingBytes;
}

void StreamedReply::end()
{
    m_ended = true;
    m_keepalive.cancel();
    if (m_producer)
        m_producer.reset();
    writeNext();
}

void StreamedReply::writeNext()
{
    if (m_writing || m_connection.closed() || !m_headQueued)
        return;
    if (!m_headSent)
        return writeHead();
    if (!m_pending.empty())
        return writeQueued();
    if (m_ended && !m_lastSent)
        writeLast();
}

void StreamedReply::writeHead()
{
    m_writing = true;
    m_connection.arm(m_context.settings.clientTimeoutS);
    auto self = m_connection.shared_from_this();
    http::async_write_header(m_connection.socket(), *m_headSerializer,
                             [this, self](beast::error_code ec, std::size_t) {
                                 self->guarded([&] {
                                     m_writing = false;
                                     m_connection.disarm();
                                     if (ec)
                                         return m_connection.peerClosed();
                                     m_headSent = true;
                                     writeNext();
                                 });
                             });
}

void StreamedReply::writeQueued()
{
    m_inflight.swap(m_pending);
    m_pending.clear();
    m_writing = true;
    m_lastWrite = std::chrono::steady_clock::now();
    m_connection.arm(m_context.settings.clientTimeoutS);
    auto self = m_connection.shared_from_this();
    net::async_write(m_connection.socket(), http::make_chunk(net::buffer(m_inflight)),
                     [this, self](beast::error_code ec, std::size_t) {
                         self->guarded([&] {
                             m_writing = false;
                             m_connection.disarm();
                             m_inflight.clear();
                             if (ec)
                                 return m_connection.peerClosed();
                             // A copy: the producer may finish, and be released, inside
                             // resume().
                             if (auto producer = m_producer)
                                 producer->resume();
                             writeNext();
                         });
                     });
}

void StreamedReply::writeLast()
{
    m_writing = true;
    m_lastSent = true;
    m_connection.arm(m_context.settings.clientTimeoutS);
    auto self = m_connection.shared_from_this();
    net::async_write(m_connection.socket(), http::make_chunk_last(),
                     [this, self](beast::error_code ec, std::size_t) {
                         self->guarded([&] {
                             m_writing = false;
                             m_connection.disarm();
                             if (ec)
                                 return m_connection.closeNow();
                             const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - m_started);
                             logLine("✅ [Server] Rewrite streamed to " + m_connection.peer() +
                                     ": " + std::to_string(m_pieces) + " pieces in " +
                                     std::to_string(ms.count()) + " ms");
                             beast::error_code ignored;
                             m_connection.socket().shutdown(tcp::socket::shutdown_send, ignored);
                             // The client closes its side; the drain then ends the connection.
                             m_connection.arm(2);
                             m_connection.waitOnClient();
                         });
                     });
}

} // namespace qserver
