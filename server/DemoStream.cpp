// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoStream.h"

#include "wire/Reply.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace qserver {

namespace {

class DemoStream final : public Producer, public std::enable_shared_from_this<DemoStream> {
public:
    DemoStream(const boost::asio::any_io_executor& io, QStringList pieces, int delayMs)
        : m_timer(io), m_pieces(std::move(pieces)), m_delay(delayMs)
    {}
    void start(StreamSink* sink) override
    {
        m_sink = sink;
        m_sink->streamBegin();
        next();
    }
    void cancel() override
    {
        m_sink = nullptr;
        m_timer.cancel();
    }
    void resume() override
    {
        if (m_paused) {
            m_paused = false;
            next();
        }
    }

private:
    void next()
    {
        while (m_sink) {
            if (m_next == m_pieces.size()) {
                StreamSink* sink = m_sink;
                m_sink = nullptr;
                sink->streamDone();
                return;
            }
            if (!m_sink->streamWantsMore()) {
                m_paused = true;
                return;
            }
            m_sink->streamEvent(wire::deltaPayload(m_pieces.at(m_next++), "quorvel-demo"));
            if (m_delay > 0 && m_next < m_pieces.size()) {
                m_timer.expires_after(std::chrono::milliseconds(m_delay));
                auto self = shared_from_this();
                m_timer.async_wait([self](boost::beast::error_code ec) {
                    if (!ec)
                        self->guardedNext();
                });
                return;
            }
        }
    }

    // What the timer runs: a failure there ends this rewrite alone.
    void guardedNext()
    {
        try {
            next();
        } catch (const std::exception& e) {
            if (StreamSink* sink = std::exchange(m_sink, nullptr))
                sink->streamFail(500, "server_error",
                                 std::string("The demo failed: ") + e.what() + ".");
        }
    }

    boost::asio::steady_timer m_timer;
    QStringList m_pieces;
    qsizetype m_next = 0;
    int m_delay;
    StreamSink* m_sink = nullptr;
    bool m_paused = false;
};

} // namespace

std::shared_ptr<Producer> makeDemoStream(const boost::asio::any_io_executor& executor,
                                         QStringList pieces, int delayMs)
{
    return std::make_shared<DemoStream>(executor, std::move(pieces), delayMs);
}

} // namespace qserver
