// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Idle timeout: the longest the transfer may go without receiving anything. The whole
    // transfer has no limit.
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
};

struct HttpError {
    enum class Kind {
        Cancelled, // HttpTask::cancel(), and nothing else, ends a transfer this way
        TimedOut,  // the idle timeout ran out
        Failed,    // anything else that kept the transfer from ending normally
    };
    Kind kind = Kind::Failed;
    QString description; // fit to show the user
};

// Receives one transfer, on the transport's one network thread, in this order: at most one
// response head, the body chunks as they arrive, then exactly one end.
class HttpResponseHandler {
public:
    virtual ~HttpResponseHandler() = default;
    // statusCode is empty for a response that is not HTTP.
    virtual void didReceiveResponse(std::optional<int> statusCode) = 0;
    virtual void didReceiveData(const QByteArray& chunk) = 0;
    // error is empty when the transfer ended normally. An HTTP error status is not an error
    // here: its body arrives like any other.
    virtual void didComplete(const std::optional<HttpError>& error) = 0;
};

class HttpTask {
public:
    virtual ~HttpTask() = default;
    // Ends the transfer with HttpError::Kind::Cancelled; does nothing once it has ended.
    // Safe from any thread.
    virtual void cancel() = 0;
};

// Streaming HTTP transfers. The transport holds the handler until the end notice is done.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual std::shared_ptr<HttpTask> start(HttpRequest request,
                                            std::shared_ptr<HttpResponseHandler> handler) = 0;
};

} // namespace platform
