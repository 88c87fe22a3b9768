// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionTable.h"

#include "Connection.h"

#include <boost/asio/post.hpp>

#include <memory>

namespace qserver {

ConnectionTable::Admission ConnectionTable::admit()
{
    std::shared_ptr<Connection> leaving;
    {
        std::lock_guard lock(m_mutex);
        if (m_open < m_cap) {
            ++m_open;
            return Admission::Admitted;
        }
        if (m_leaving >= maxLeaving)
            return Admission::Wait;
        while (!m_waiting.empty() && !leaving) {
            Connection* oldest = m_waiting.front();
            m_waiting.pop_front();
            oldest->m_inTable = false;
            // Empty when that connection is ending anyway.
            leaving = oldest->weak_from_this().lock();
        }
        if (!leaving)
            return m_leaving > 0 ? Admission::Wait : Admission::Refused;
        leaving->m_leaving = true;
        ++m_leaving;
        ++m_open;
    }
    auto executor = leaving->executor();
    boost::asio::post(executor, [leaving = std::move(leaving)] { leaving->makeRoom(); });
    return Admission::MadeRoom;
}

void ConnectionTable::released(Connection& connection)
{
    std::lock_guard lock(m_mutex);
    if (connection.m_inTable)
        m_waiting.erase(connection.m_tableEntry);
    if (connection.m_leaving)
        --m_leaving;
    --m_open;
}

void ConnectionTable::notTaken()
{
    std::lock_guard lock(m_mutex);
    --m_open;
}

void ConnectionTable::stayed(Connection& connection)
{
    std::lock_guard lock(m_mutex);
    if (connection.m_leaving) {
        connection.m_leaving = false;
        --m_leaving;
    }
}

void ConnectionTable::waiting(Connection& connection)
{
    std::lock_guard lock(m_mutex);
    if (!connection.m_inTable) {
        connection.m_tableEntry = m_waiting.insert(m_waiting.end(), &connection);
        connection.m_inTable = true;
    }
}

void ConnectionTable::working(Connection& connection)
{
    std::lock_guard lock(m_mutex);
    if (connection.m_inTable) {
        m_waiting.erase(connection.m_tableEntry);
        connection.m_inTable = false;
    }
}

} // namespace qserver
