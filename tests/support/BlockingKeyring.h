// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For tests linked with the Linux backends only (quorvel_test(... LINUX)).

#include "platform/keyring/SecretCredentialStore.h"
#include "platform/qt/QtMainQueue.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <memory>
#include <optional>

namespace testsupport {

// The session's keyring through Quorvel's own store, each call waiting for its answer while
// the calling thread's event loop runs. An answer that does not come within the wait reads as
// Unavailable.
class BlockingKeyring {
public:
    using Status = platform::CredentialStore::Status;
    using Failure = platform::CredentialStore::Failure;
    using ReadResult = platform::CredentialStore::ReadResult;

    static constexpr int defaultWaitMs = 30000;

    ReadResult read(const QString& account, int waitMs = defaultWaitMs)
    {
        auto answer = std::make_shared<std::optional<ReadResult>>();
        m_store.read(account, [answer](const ReadResult& r) { *answer = r; });
        waitFor([answer] { return answer->has_value(); }, waitMs);
        return answer->value_or(ReadResult{Status::Unavailable, {}});
    }
    Status write(const QString& account, const QString& secret, int waitMs = defaultWaitMs)
    {
        auto answer = std::make_shared<std::optional<Status>>();
        m_store.write(account, secret, [answer](Status s, Failure) { *answer = s; });
        waitFor([answer] { return answer->has_value(); }, waitMs);
        return answer->value_or(Status::Unavailable);
    }
    Status remove(const QString& account, int waitMs = defaultWaitMs)
    {
        auto answer = std::make_shared<std::optional<Status>>();
        m_store.remove(account, [answer](Status s, Failure) { *answer = s; });
        waitFor([answer] { return answer->has_value(); }, waitMs);
        return answer->value_or(Status::Unavailable);
    }

    platform::SecretCredentialStore& store() { return m_store; }

private:
    template <class Done> static void waitFor(Done done, int waitMs)
    {
        const QDeadlineTimer deadline(waitMs);
        while (!done() && !deadline.hasExpired())
            QEventLoop().processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    platform::QtMainQueue m_queue;
    platform::SecretCredentialStore m_store{m_queue};
};

} // namespace testsupport
