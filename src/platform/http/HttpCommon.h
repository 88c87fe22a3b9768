// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

// The Linux transport's words for how a transfer ended, its redirect rules, and the handle and
// lazily started network loop of a transfer.
namespace platform::http {

inline constexpr int maxRedirects = 10;

// What the user reads when a transfer ends this way, in the user's language (a cancelled
// transfer is never shown).
inline const QString cancelledDescription = QStringLiteral("cancelled");
QString timedOutDescription();
QString cutShortDescription();
QString nothingReceivedDescription();
QString tooManyRedirectsDescription();
QString notHttpDescription();
QString couldNotConnectDescription();
QString unsendableHeaderDescription();
QString hostNotFoundDescription(const QString& host);
QString describeErrno(int err);

// A header whose name or value holds a line break (or a NUL) would end early on the wire and
// start another header of its own making: such a request is not sent. A token pasted with a
// line break inside it is the case seen in practice.
bool hasUnsendableHeader(const HttpRequest& request);

// A transfer's handle, on a transport whose network loop ends cancelled transfers when woken.
template <typename Loop> class LoopTask final : public HttpTask {
public:
    explicit LoopTask(std::weak_ptr<Loop> loop) : m_loop(std::move(loop)) {}
    void cancel() override
    {
        if (m_cancelled.exchange(true))
            return;
        if (auto loop = m_loop.lock())
            loop->wake();
    }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::weak_ptr<Loop> m_loop;
    std::atomic<bool> m_cancelled{false};
};

// A transport's network loop: made, and its thread started, with the first transfer, so a
// Quorvel that sends nothing carries neither; stopped with the transport.
template <typename Loop> class LazyLoop {
public:
    explicit LazyLoop(std::optional<std::chrono::milliseconds> idleTimeoutOverride)
        : m_idleTimeoutOverride(idleTimeoutOverride)
    {}
    ~LazyLoop()
    {
        if (m_loop)
            m_loop->stop();
    }
    LazyLoop(const LazyLoop&) = delete;
    LazyLoop& operator=(const LazyLoop&) = delete;

    Loop& get()
    {
        std::call_once(m_started, [this] {
            m_loop = std::make_shared<Loop>(m_idleTimeoutOverride);
            m_loop->startThread();
        });
        return *m_loop;
    }

private:
    const std::optional<std::chrono::milliseconds> m_idleTimeoutOverride;
    std::once_flag m_started;
    std::shared_ptr<Loop> m_loop;
};

// Same scheme, host and port: where the request's headers may follow a redirect.
bool sameOrigin(const QUrl& a, const QUrl& b);

// Where a response sends the request on, when it is a redirect that is followed: within the
// request's origin only, so its headers (its token among them) never travel to another host.
// Empty when the response is the reply.
QUrl followedRedirect(const QUrl& from, int status, const QByteArray& location);

// The request of the next hop: a 303, and a 301 or 302 after a POST, turn into a GET without
// body, as browsers do; 307 and 308 repeat the request as it was.
void redirectRequest(HttpRequest& request, int status, const QUrl& target);

} // namespace platform::http
