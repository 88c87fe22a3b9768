// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ConnectionTable.h"
#include "ServerContext.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <array>
#include <chrono>
#include <exception>
#include <list>
#include <memory>
#include <string>

namespace qserver {

// What the server's connections share, alive while one of them is.
struct SharedState {
    explicit SharedState(ServerContext& context)
        : context(context), connections(context.maxConnections)
    {}
    ServerContext& context;
    ConnectionTable connections;
    // Whose a connection is, looked up off the I/O threads.
    boost::asio::thread_pool lookups{1};
};

// One client's connection, on its thread for its whole life: the socket, the one deadline of
// whatever is under way on it, its place in the connection table while it waits on its
// client, and how it ends. What it serves is a Session's, told of the deadline and the end
// through the three hooks below.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<SharedState> shared);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    boost::asio::any_io_executor executor() { return m_socket.get_executor(); }
    boost::asio::ip::tcp::socket& socket() { return m_socket; }
    const std::string& peer() const { return m_peer; }
    bool closed() const { return m_closed; }

    // The table needs the room of this connection, which waits on its client: it ends now,
    // unless it has begun to work since.
    void makeRoom();

    // Runs one step of this connection's work. Whatever it throws ends this connection alone.
    template <class Step> void guarded(Step&& step)
    {
        try {
            step();
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("unknown error");
        }
    }

    // One deadline for whatever is under way (a request coming in, a write going out, the
    // close). Arming only moves a time: the timer is restarted only when it would fire too
    // late, so a stream of small writes costs no timer operations.
    void arm(int seconds);
    void disarm() { m_deadlineAt = std::chrono::steady_clock::time_point::max(); }
    // The deadline passed since it was last armed.
    bool timedOut() const { return m_timedOut; }

    // While it waits on its client, a connection may be closed to make room for a new one.
    void waitOnClient();
    void stopWaitingOnClient();

    // Closing with unread request bytes would reset the connection and could destroy the
    // answer before the client reads it, so the rest is read and dropped first.
    void lingerClose();
    // Reads and drops what the client sends until it closes its side.
    void drain();
    // The client's side of the connection has ended (or the drain gave up).
    void peerClosed();
    void closeNow();

protected:
    SharedState& shared() { return *m_shared; }
    const boost::asio::ip::tcp::endpoint& peerEnd() const { return m_peerEnd; }

    // The deadline has passed (timedOut() now says so).
    virtual void deadlinePassed() = 0;
    // The client has gone; the connection closes next.
    virtual void clientGone() {}
    // The connection is closing: whatever it serves stops.
    virtual void closing() {}

private:
    friend class ConnectionTable;

    void failed(const char* what);
    void waitForDeadline();
    void readAndDrop();

    boost::asio::ip::tcp::socket m_socket;
    std::shared_ptr<SharedState> m_shared;
    boost::asio::ip::tcp::endpoint m_peerEnd;
    std::string m_peer;

    boost::asio::steady_timer m_deadline;
    std::chrono::steady_clock::time_point m_deadlineAt =
        std::chrono::steady_clock::time_point::max();
    bool m_deadlineWaiting = false;
    bool m_timedOut = false;

    bool m_closed = false;
    bool m_draining = false;
    bool m_waitingOnClient = true; // from the start, until its request is read
    std::array<char, 4096> m_dropped{};

    // The connection table's own: where this connection stands in its list of those waiting
    // on their clients. Under the table's lock.
    std::list<Connection*>::iterator m_tableEntry;
    bool m_inTable = false;
    bool m_leaving = false; // asked to make room
};

} // namespace qserver
