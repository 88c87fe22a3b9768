// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Stream.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qserver {

class Connection;
struct ServerContext;

// A rewrite's answer on its connection: the producer's chunks as server-sent events, in HTTP
// chunks as fast as the client takes them (the producer waits while it is behind), a comment
// line whenever the producer has been silent for a while, and the last chunk after "[DONE]".
// Lives as long as its connection, on the connection's thread.
class StreamedReply final : public StreamSink {
public:
    // How a rewrite that fails before its reply began is answered: one whole error answer,
    // after which the connection closes.
    using Refuse = std::function<void(int status, std::string_view type, std::string_view message)>;

    StreamedReply(Connection& connection, const ServerContext& context, Refuse refuse);
    StreamedReply(const StreamedReply&) = delete;
    StreamedReply& operator=(const StreamedReply&) = delete;

    void start(std::shared_ptr<Producer> producer);
    // The connection is closing, or the client went away: the producer stops.
    void stop();
    // The producer is still at work.
    bool underway() const { return m_producer && !m_ended; }
    int pieces() const { return m_pieces; }

    void streamBegin() override;
    void streamEvent(std::string_view payload) override;
    void streamDone() override;
    void streamFail(int status, std::string_view type, std::string_view message) override;
    bool streamWantsMore() const override;

private:
    void scheduleKeepalive();
    void end();
    // Starts the next write that is due, if none is out: the head, then what has been queued
    // since the last write, then, once the producer has ended, the last chunk.
    void writeNext();
    void writeHead();
    void writeQueued();
    void writeLast();

    Connection& m_connection;
    const ServerContext& m_context;
    Refuse m_refuse;
    std::shared_ptr<Producer> m_producer;
    boost::asio::steady_timer m_keepalive;
    boost::beast::http::response<boost::beast::http::empty_body> m_head;
    std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>>
        m_headSerializer;
    std::string m_pending;
    std::string m_inflight;
    bool m_headQueued = false;
    bool m_headSent = false;
    bool m_writing = false;
    bool m_ended = false;
    bool m_lastSent = false;
    int m_pieces = 0;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastWrite = m_started;
};

} // namespace qserver
