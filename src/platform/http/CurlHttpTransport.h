// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"
#include "platform/http/HttpCommon.h"

#include <chrono>
#include <memory>
#include <optional>

namespace platform {

// libcurl on one thread of its own: every transfer's head, chunks and end are delivered
// there, in order, to its handler. libcurl tells a complete reply from one whose connection
// closed early (a chunked body without its last chunk, a body shorter than its length), which
// Qt's own HTTP stack can take for a normal end.
//
// Redirects are followed only within the request's origin (scheme, host and port): the
// request's headers, its token among them, never travel to another host. A redirect elsewhere
// is the response. The words a transfer ends with, and the redirect rules, are those of
// HttpCommon.h.
class CurlHttpTransport final : public HttpTransport {
public:
    // idleTimeoutOverride replaces every request's idle timeout (tests use a short one).
    explicit CurlHttpTransport(
        std::optional<std::chrono::milliseconds> idleTimeoutOverride = std::nullopt);
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    std::shared_ptr<HttpTask> start(HttpRequest request,
                                    std::shared_ptr<HttpResponseHandler> handler) override;

private:
    class Loop;
    // The network thread comes up with the first transfer.
    http::LazyLoop<Loop> m_loop;
};

} // namespace platform
