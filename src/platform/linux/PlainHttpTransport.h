// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"
#include "platform/linux/HttpCommon.h"

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

// Plain http:// over POSIX sockets, on one thread of its own, for the endpoints that need no
// TLS (the loopback quorvel-server above all): libcurl, and the TLS libraries it brings, stay
// out of the process until an https:// request needs them. Behaves as CurlHttpTransport does:
// head, chunks and end delivered on that thread, in order; a body cut short (Content-Length
// not reached, chunked without its last chunk) ends as Failed; redirects followed within the
// origin only; the same descriptions (platform/linux/HttpCommon.h).
//
// HTTP/1.1, one connection per transfer, closed when the reply ends. No proxy support: a
// request that should go through one is routed to libcurl (RoutingHttpTransport). No
// Accept-Encoding is sent, so the body arrives as the server has it.
class PlainHttpTransport final : public HttpTransport {
public:
    // idleTimeoutOverride replaces every request's idle timeout (tests use a short one).
    explicit PlainHttpTransport(
        std::optional<std::chrono::milliseconds> idleTimeoutOverride = std::nullopt);
    ~PlainHttpTransport() override;
    PlainHttpTransport(const PlainHttpTransport&) = delete;
    PlainHttpTransport& operator=(const PlainHttpTransport&) = delete;

    std::shared_ptr<HttpTask> start(HttpRequest request,
                                    std::shared_ptr<HttpResponseHandler> handler) override;

private:
    class Loop;
    http::LazyLoop<Loop> m_loop;
};

} // namespace platform
