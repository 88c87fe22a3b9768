// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace qserver {

// Where a rewrite's reply goes: the client connection. Everything runs on the one I/O
// thread, so none of this needs a lock.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // The reply is under way: the stream's head goes out (once; later calls do nothing).
    virtual void streamBegin() = 0;
    // One chat-completion chunk (a JSON object), forwarded as one data line.
    virtual void streamEvent(std::string_view payload) = 0;
    // The reply is complete: "[DONE]" and the end of the body.
    virtual void streamDone() = 0;
    // The rewrite failed. Before the stream began this is the whole body, with this HTTP
    // status; after it, an error object in a data line, then the end.
    virtual void streamFail(int status, std::string_view type, std::string_view message) = 0;
    // False while the client is behind; the producer then waits for resume().
    virtual bool streamWantsMore() const = 0;
};

// Makes one rewrite's reply: the demo's timer or the upstream transfer.
class Producer {
public:
    virtual ~Producer() = default;
    virtual void start(StreamSink* sink) = 0;
    // Stops at once; the sink hears nothing more.
    virtual void cancel() = 0;
    // The client has caught up.
    virtual void resume() = 0;
};

} // namespace qserver
