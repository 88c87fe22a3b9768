// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the upstream's reply means for the client, read as it arrives: its head, then its body
// piece by piece. A stream's deltas go on as they come, through the <think> filter and within
// the limits; an upstream that ignored "stream" gives one whole completion, passed on as one
// delta; an error status or an error object becomes a failure in words that name the
// upstream. It holds no connection: the transfer feeds it, and reads no more once it ended.

#include "Relay.h"
#include "Stream.h"

#include <string>
#include <string_view>

namespace qserver {

// Where the reply goes, and how the rewrite ends. Ending it also ends the transfer.
class ReplyOutlet {
public:
    virtual ~ReplyOutlet() = default;
    // The client, or null once the rewrite has ended.
    virtual StreamSink* client() const = 0;
    // The rewrite has failed: the client is told so with this status and message.
    virtual void fail(int status, std::string message) = 0;
    // The rewrite is over; the client hears nothing more of the transfer.
    virtual void stop() = 0;
};

class UpstreamReply {
public:
    UpstreamReply(const RelayConfig& config, ReplyOutlet& outlet);

    // The head has come: its status, reason phrase and content type.
    void begin(int status, std::string_view reason, std::string_view contentType);
    // Bytes of the body, as they come. False once the rewrite has ended: no more is read.
    bool take(std::string_view bytes);
    // The body is complete.
    void end();

private:
    bool streamed() const { return m_status / 100 == 2 && m_eventStream; }
    // One data payload of the stream; false ends the transfer.
    bool relay(std::string_view payload);
    // A payload through the filter, to the client, as long as the reply stays within bounds.
    void pass(std::string_view payload, qsizetype characters);
    // The stream is over, with "[DONE]" or with the end of a complete body.
    void endOfStream();
    // The whole body of an error status, or of an upstream that did not stream.
    void endOfWholeBody();
    void failReportedError(std::string_view body);
    std::string tooManyCharacters() const;
    std::string onlyReasoned() const;
    const std::string& who() const { return m_config.address.display; }

    const RelayConfig& m_config;
    ReplyOutlet& m_outlet;
    int m_status = 0;
    std::string m_reason;
    bool m_eventStream = false;
    SseLines m_sse;
    ThinkFilter m_think;
    const ThinkFilter::Pass m_pass = [this](std::string_view payload, qsizetype characters) {
        pass(payload, characters);
    };
    std::string m_whole;
    std::size_t m_received = 0;
    qsizetype m_characters = 0;
};

} // namespace qserver
