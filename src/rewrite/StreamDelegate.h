// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"
#include "platform/MainQueue.h"
#include "rewrite/StreamParser.h"

#include <QString>
#include <functional>
#include <memory>

namespace rewrite {

using TokenCallback = std::function<void(const QString&)>;
using CompleteCallback = std::function<void()>;
using ErrorCallback = std::function<void(const QString&)>;

// Reads the reply of one rewrite request as it streams in, on the transport's thread, and
// posts each callback to the main thread in the order the reply produced it.
class StreamDelegate final : public platform::HttpResponseHandler, private StreamParser::Sink {
public:
    // mainQueue: where the callbacks run. secret: hidden from every log line (the API token
    // of the request).
    StreamDelegate(platform::MainQueue& mainQueue, TokenCallback onToken,
                   CompleteCallback onComplete, ErrorCallback onError,
                   const QString& secret = QString());
    StreamDelegate(const StreamDelegate&) = delete;
    StreamDelegate& operator=(const StreamDelegate&) = delete;

    // Main thread: a newer request took this one's place. Callbacks it already posted to the
    // main thread, and any it posts later, are dropped from now on.
    void supersede();

    void didReceiveResponse(std::optional<int> statusCode) override;
    void didReceiveData(const QByteArray& chunk) override;
    void didComplete(const std::optional<platform::HttpError>& error) override;

    // What the user reads for these failures, in the user's language.
    static QString invalidApiKeyMessage();
    static QString noResponseMessage();

private:
    // What the main thread touches: the callbacks and the error flag. Posted blocks share it,
    // so it outlives the delegate if the transport lets go first.
    struct MainSide {
        TokenCallback onToken;
        CompleteCallback onComplete;
        ErrorCallback onError;
        bool hasHandledError = false;
        bool superseded = false;
    };

    void token(const QString& text) override;
    void streamError(const QString& type, const QString& message) override;
    void wholeBodyError(const QString& type, const QString& message) override;
    void log(const QString& line) const;

    platform::MainQueue& m_mainQueue;
    std::shared_ptr<MainSide> m_main;
    SecretScrubber m_scrub;
    StreamParser m_parser;
    bool m_hasReceivedData = false; // transport thread only
};

} // namespace rewrite
