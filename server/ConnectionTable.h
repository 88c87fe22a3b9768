// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <list>
#include <mutex>

namespace qserver {

class Connection;

// The connections open at once, held below the open-file limit. A connection that waits on
// its client (from its start for a request to begin, or to finish arriving, or for the client
// to close after its answer) can be closed to make room for a new one, the longest waiting
// first, so a crowd of connections that never finish their requests cannot lock other
// clients out. A new connection that finds every place taken by work under way is refused at
// once.
class ConnectionTable {
public:
    // Wait: connections closed to make room are still on their way out; ask again in a moment.
    enum class Admission { Admitted, MadeRoom, Wait, Refused };
    explicit ConnectionTable(std::size_t cap) : m_cap(cap) {}

    // For each new connection, on the acceptor's thread. One admitted is counted until
    // released().
    Admission admit();
    void released(Connection& connection);
    // A connection begins or stops waiting on its client.
    void waiting(Connection& connection);
    void working(Connection& connection);
    // A connection asked to make room had begun to work by then, and stays.
    void stayed(Connection& connection);
    // A connection admitted that never came to be.
    void notTaken();

private:
    // Connections closed to make room end a moment later, on their own threads: this many
    // may be on their way out beyond the cap (the descriptors set aside allow for them).
    static constexpr std::size_t maxLeaving = 32;
    std::mutex m_mutex;
    const std::size_t m_cap;
    std::size_t m_open = 0;
    std::size_t m_leaving = 0;
    std::list<Connection*> m_waiting; // the longest waiting first
};

} // namespace qserver
