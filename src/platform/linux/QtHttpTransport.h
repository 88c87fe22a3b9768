// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"

#include <QThread>
#include <chrono>
#include <optional>

namespace platform {

// Qt Network on one thread of its own: every transfer's head, chunks and end are delivered
// there, in order, to its handler. Redirects are followed only within the request's origin.
class QtHttpTransport final : public HttpTransport {
public:
    // idleTimeoutOverride replaces every request's idle timeout (tests use a short one).
    explicit QtHttpTransport(
        std::optional<std::chrono::milliseconds> idleTimeoutOverride = std::nullopt);
    ~QtHttpTransport() override;

    std::shared_ptr<HttpTask> start(HttpRequest request,
                                    std::shared_ptr<HttpResponseHandler> handler) override;

    // What the user reads when the idle timeout ends a transfer.
    static inline const QString timedOutDescription = QStringLiteral("The request timed out.");
    // What the user reads when the server sends the request on to another server.
    static inline const QString redirectRefusedDescription =
        QStringLiteral("The server redirected the request to another address.");

private:
    class Worker;
    std::optional<std::chrono::milliseconds> m_idleTimeoutOverride;
    QThread m_thread;
    Worker* m_worker; // lives on m_thread
};

} // namespace platform
