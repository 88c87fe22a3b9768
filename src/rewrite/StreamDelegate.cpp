// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/StreamDelegate.h"

#include "util/Log.h"
#include "wire/Reply.h"

#include <QCoreApplication>

namespace rewrite {

StreamDelegate::StreamDelegate(platform::MainQueue& mainQueue, TokenCallback onToken,
                               CompleteCallback onComplete, ErrorCallback onError,
                               const QString& secret)
    : m_mainQueue(mainQueue), m_main(std::make_shared<MainSide>(MainSide{
                                  std::move(onToken), std::move(onComplete), std::move(onError)})),
      m_scrub(secret), m_parser(*this)
{
    m_parser.setScrubber(m_scrub);
}

namespace {

void logScrubbed(const SecretScrubber& scrub, const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    std::string scratch;
    util::logLine(scrub(std::string_view(bytes.constData(), std::size_t(bytes.size())), scratch));
}

} // namespace

QString StreamDelegate::invalidApiKeyMessage()
{
    return QCoreApplication::translate("StreamDelegate",
                                       "Invalid API key. Please check your token in Settings.");
}

QString StreamDelegate::noResponseMessage()
{
    return QCoreApplication::translate("StreamDelegate", "No response received from server");
}

void StreamDelegate::log(const QString& line) const
{
    logScrubbed(m_scrub, line);
}

void StreamDelegate::supersede()
{
    m_main->superseded = true;
}

void StreamDelegate::didReceiveResponse(std::optional<int> statusCode)
{
    log(QStringLiteral("📡 [StreamDelegate] Response received"));
    if (!statusCode)
        return;
    log(QStringLiteral("📡 [StreamDelegate] HTTP Status Code: ") + QString::number(*statusCode));
    if (*statusCode == 401)
        log(QStringLiteral("🔐 [StreamDelegate] Authentication error detected"));
}

void StreamDelegate::didReceiveData(const QByteArray& chunk)
{
    m_hasReceivedData = true;
    m_parser.feed(chunk.constData(), std::size_t(chunk.size()));
}

void StreamDelegate::token(const QString& text)
{
    m_mainQueue.async([main = m_main, text] {
        if (!main->superseded && main->onToken)
            main->onToken(text);
    });
}

void StreamDelegate::streamError(const QString&, const QString& message)
{
    m_mainQueue.async([main = m_main, message] {
        main->hasHandledError = true;
        if (!main->superseded && main->onError)
            main->onError(message);
    });
}

void StreamDelegate::wholeBodyError(const QString& type, const QString& message)
{
    const QString shown = wire::isInvalidKeyError(type, message) ? invalidApiKeyMessage() : message;
    m_mainQueue.async([main = m_main, shown] {
        main->hasHandledError = true;
        if (!main->superseded && main->onError)
            main->onError(shown);
    });
}

void StreamDelegate::didComplete(const std::optional<platform::HttpError>& error)
{
    log(QStringLiteral("🔚 [StreamDelegate] Task completed - Error: ") +
        (error ? error->description : QStringLiteral("none")));
    // The flag is read here, on the thread that wrote it; the main side only sees the copy.
    m_mainQueue.async([main = m_main, error, hasReceivedData = m_hasReceivedData, scrub = m_scrub] {
        auto log = [&scrub](const QString& line) { logScrubbed(scrub, line); };
        if (error && error->kind == platform::HttpError::Kind::Cancelled) {
            log(QStringLiteral("🔄 [StreamDelegate] Request was cancelled"));
            return;
        }
        if (main->superseded)
            return; // its successor reports for the user now
        if (error) {
            log(QStringLiteral("❌ [StreamDelegate] Network error: ") + error->description);
            if (main->onError)
                main->onError(error->description);
            return;
        }
        if (!hasReceivedData) {
            log(QStringLiteral("❌ [StreamDelegate] No data received"));
            if (main->onError)
                main->onError(noResponseMessage());
            return;
        }
        if (main->hasHandledError) {
            log(QStringLiteral("❌ [StreamDelegate] Stream completed with error (already handled)"));
            return;
        }
        log(QStringLiteral("✅ [StreamDelegate] Stream completed successfully"));
        if (main->onComplete)
            main->onComplete();
    });
}

} // namespace rewrite
