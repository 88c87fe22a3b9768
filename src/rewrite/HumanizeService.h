// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "rewrite/StreamDelegate.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class StorageManager;

namespace platform {
class HttpTask;
class HttpTransport;
} // namespace platform

// Sends a text to the rewrite endpoint and streams the rewrite back through the callbacks.
// At most one rewrite is in flight: a new request cancels the previous one. Main thread only.
class HumanizeService {
public:
    static HumanizeService& shared();

    // mainQueue: where the callbacks run (the installed platform's unless told otherwise).
    HumanizeService(StorageManager& storage, platform::HttpTransport& transport,
                    platform::MainQueue& mainQueue = platform::mainQueue());
    HumanizeService(const HumanizeService&) = delete;
    HumanizeService& operator=(const HumanizeService&) = delete;

    // Every callback runs on the main thread: the failures found while preparing the request
    // before this returns, everything else later.
    void humanize(const QString& text, const QString& tone, rewrite::TokenCallback onToken,
                  rewrite::CompleteCallback onComplete, rewrite::ErrorCallback onError);

private:
    struct Request {
        QString text, tone;
        rewrite::TokenCallback onToken;
        rewrite::CompleteCallback onComplete;
        rewrite::ErrorCallback onError;
    };
    void send(Request request);

    StorageManager& m_storage;
    platform::HttpTransport& m_transport;
    platform::MainQueue& m_mainQueue;
    std::shared_ptr<platform::HttpTask> m_currentTask;
    // The reply reader of m_currentTask: superseded with it, so what it already queued for
    // the main thread is dropped rather than delivered into the next request's callbacks.
    std::shared_ptr<rewrite::StreamDelegate> m_currentDelegate;
    // A request made while the keyring had not yet given the token (it may be waiting for the
    // user to unlock it): sent once it has, unless a newer request took its place.
    std::optional<Request> m_waiting;
    QObject m_context; // ends the wait for the keyring with the service
};
