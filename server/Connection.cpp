// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connection.h"

#include "Log.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>

namespace qserver {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

Connection::Connection(tcp::socket socket, std::shared_ptr<SharedState> shared)
    : m_socket(std::move(socket)), m_shared(std::move(shared)), m_deadline(m_socket.get_executor())
{
    beast::error_code ec;
    m_peerEnd = m_socket.remote_endpoint(ec);
    m_peer = m_peerEnd.address().to_string();
    m_socket.set_option(tcp::no_delay(true), ec);
}

Connection::~Connection()
{
    m_shared->connections.released(*this);
}

void Connection::makeRoom()
{
    if (m_waitingOnClient)
        closeNow();
    else
        m_shared->connections.stayed(*this);
}

void Connection::failed(const char* what)
{
    logLine("❌ [Server] The connection from " + m_peer + " failed and was closed: " + what);
    closeNow();
}

void Connection::arm(int seconds)
{
    m_timedOut = false;
    m_deadlineAt = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (!m_deadlineWaiting || m_deadline.expiry() > m_deadlineAt)
        waitForDeadline();
}

void Connection::waitForDeadline()
{
    m_deadlineWaiting = true;
    m_deadline.expires_at(m_deadlineAt);
    std::weak_ptr<Connection> weak = shared_from_this();
    m_deadline.async_wait([weak](beast::error_code ec) {
        auto self = weak.lock();
        if (!self)
            return;
        if (ec) {
            // Cancelled by a restart (which waits again) or by the close.
            return;
        }
        self->m_deadlineWaiting = false;
        if (self->m_closed || self->m_deadlineAt == std::chrono::steady_clock::time_point::max())
            return;
        if (std::chrono::steady_clock::now() < self->m_deadlineAt)
            return self->guarded([&] { self->waitForDeadline(); });
        self->guarded([&] {
            self->m_timedOut = true;
            self->deadlinePassed();
        });
    });
}

void Connection::waitOnClient()
{
    if (m_waitingOnClient || m_closed)
        return;
    m_waitingOnClient = true;
    m_shared->connections.waiting(*this);
}

void Connection::stopWaitingOnClient()
{
    if (!m_waitingOnClient)
        return;
    m_waitingOnClient = false;
    m_shared->connections.working(*this);
}

void Connection::lingerClose()
{
    beast::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_send, ignored);
    arm(2);
    waitOnClient();
    drain();
}

void Connection::drain()
{
    if (m_draining)
        return;
    m_draining = true;
    readAndDrop();
}

void Connection::readAndDrop()
{
    auto self = shared_from_this();
    m_socket.async_read_some(boost::asio::buffer(m_dropped),
                             [self](beast::error_code ec, std::size_t) {
                                 self->guarded([&] {
                                     if (!ec)
                                         return self->readAndDrop();
                                     self->m_draining = false;
                                     self->peerClosed();
                                 });
                             });
}

void Connection::peerClosed()
{
    clientGone();
    closeNow();
}

void Connection::closeNow()
{
    if (m_closed)
        return;
    m_closed = true;
    stopWaitingOnClient();
    disarm();
    m_deadline.cancel();
    closing();
    beast::error_code ignored;
    m_socket.shutdown(tcp::socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

} // namespace qserver
