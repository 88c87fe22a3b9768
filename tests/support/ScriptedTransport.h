// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"

#include <QList>
#include <memory>
#include <optional>

namespace testsupport {

// A transport that never touches the network: each transfer is recorded, then answered with
// the scripted reply at once (on the caller's thread), or held until answer() when there is
// none.
class ScriptedTransport final : public platform::HttpTransport {
public:
    struct Reply {
        QByteArray body;
        std::optional<platform::HttpError> error;
        int status = 200;
    };

    std::optional<Reply> reply;
    QList<platform::HttpRequest> requests;

    static Reply body(const QByteArray& bytes) { return Reply{bytes, std::nullopt, 200}; }
    static Reply failure(const QString& description)
    {
        return Reply{{}, platform::HttpError{platform::HttpError::Kind::Failed, description}, 0};
    }

    std::shared_ptr<platform::HttpTask>
    start(platform::HttpRequest request,
          std::shared_ptr<platform::HttpResponseHandler> handler) override
    {
        requests.append(request);
        auto task = std::make_shared<Task>();
        if (reply)
            deliver(*handler, *reply);
        else
            m_held.append({handler, task});
        return task;
    }

    int held() const { return int(m_held.size()); }
    // Whether the oldest held transfer was cancelled by its caller.
    bool oldestHeldCancelled() const { return !m_held.isEmpty() && m_held.first().task->cancelled; }
    // Answers the oldest held transfer; false when none is held.
    bool answer(const Reply& r)
    {
        if (m_held.isEmpty())
            return false;
        const Held h = m_held.takeFirst();
        if (h.task->cancelled)
            h.handler->didComplete(platform::HttpError{platform::HttpError::Kind::Cancelled,
                                                       QStringLiteral("cancelled")});
        else
            deliver(*h.handler, r);
        return true;
    }

private:
    struct Task final : platform::HttpTask {
        bool cancelled = false;
        void cancel() override { cancelled = true; }
    };
    struct Held {
        std::shared_ptr<platform::HttpResponseHandler> handler;
        std::shared_ptr<Task> task;
    };
    static void deliver(platform::HttpResponseHandler& handler, const Reply& r)
    {
        if (!r.error)
            handler.didReceiveResponse(r.status);
        if (!r.body.isEmpty())
            handler.didReceiveData(r.body);
        handler.didComplete(r.error);
    }
    QList<Held> m_held;
};

} // namespace testsupport
