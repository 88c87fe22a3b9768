// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/HumanizeService.h"

#include "platform/HttpTransport.h"
#include "platform/Platform.h"
#include "store/StorageManager.h"
#include "util/Log.h"
#include "wire/Characters.h"
#include "wire/Request.h"

#include <QCoreApplication>
#include <QUrl>
#include <optional>

namespace {

// The one text JSON cannot carry faithfully is a lone UTF-16 surrogate (a selection cut in
// the middle of a character); refuse it rather than send a silently altered text.
std::optional<QString> invalidText(const QString& text, const char* what)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("%1 holds a lone UTF-16 surrogate at index %2")
                .arg(QLatin1String(what))
                .arg(i);
    }
    return std::nullopt;
}

// The request body, or the reason it cannot be written.
std::optional<QByteArray> serializeBody(const QString& text, const QString& tone,
                                        const QStringList& examples, QString* error)
{
    std::optional<QString> bad = invalidText(text, "the text");
    if (!bad)
        bad = invalidText(tone, "the tone");
    for (qsizetype i = 0; !bad && i < examples.size(); ++i)
        bad = invalidText(examples[i], "a writing sample");
    if (bad) {
        *error = *bad;
        return std::nullopt;
    }
    return wire::requestBody(text, tone, examples);
}

} // namespace

HumanizeService& HumanizeService::shared()
{
    static HumanizeService instance(StorageManager::shared(), *platform::current().http);
    return instance;
}

HumanizeService::HumanizeService(StorageManager& storage, platform::HttpTransport& transport,
                                 platform::MainQueue& mainQueue)
    : m_storage(storage), m_transport(transport), m_mainQueue(mainQueue)
{}

void HumanizeService::humanize(const QString& text, const QString& tone,
                               rewrite::TokenCallback onToken, rewrite::CompleteCallback onComplete,
                               rewrite::ErrorCallback onError)
{
    util::logLine(QStringLiteral("🚀 [HumanizeService] Starting humanize request..."));
    util::logLine(QStringLiteral("📝 [HumanizeService] Text length: ") +
                  QString::number(wire::characterCount(text)) + QStringLiteral(", Tone: ") + tone);

    if (m_currentTask)
        m_currentTask->cancel();
    m_currentTask.reset();
    if (m_currentDelegate)
        m_currentDelegate->supersede();
    m_currentDelegate.reset();

    Request request{text, tone, std::move(onToken), std::move(onComplete), std::move(onError)};
    if (!m_storage.isApiKeyLoaded()) {
        // Sending now would go out without the token and come back as "invalid key".
        const bool alreadyWaiting = m_waiting.has_value();
        m_waiting = std::move(request); // a newer request replaces one still waiting
        if (alreadyWaiting)
            return;
        util::logLine(QStringLiteral("🔐 [HumanizeService] Waiting for the keyring to give the "
                                     "API token before sending"));
        m_storage.whenApiKeyLoaded(&m_context, [this] {
            if (m_waiting)
                send(*std::exchange(m_waiting, std::nullopt));
        });
        return;
    }
    m_waiting.reset();
    send(std::move(request));
}

void HumanizeService::send(Request r)
{
    const QString address =
        m_storage.apiBase() +
        QLatin1String(wire::rewritePath.data(), qsizetype(wire::rewritePath.size()));
    // Strict parsing, and only the web schemes: an empty or relative base is refused here
    // instead of failing later as an obscure transport error.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        util::logLine(QStringLiteral("❌ [HumanizeService] Invalid API URL: ") + address);
        if (r.onError)
            r.onError(QCoreApplication::translate("HumanizeService", "Invalid API URL"));
        return;
    }

    platform::HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.idleTimeout = std::chrono::seconds(60);
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));

    const QString token = m_storage.apiKey();
    if (!token.isEmpty()) {
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
        util::logLine(QStringLiteral("🔑 [HumanizeService] Using the stored API token"));
    }

    QString serializeError;
    const std::optional<QByteArray> body =
        serializeBody(r.text, r.tone, m_storage.examples(), &serializeError);
    if (!body) {
        util::logLine(QStringLiteral("❌ [HumanizeService] Failed to serialize request body: ") +
                      serializeError);
        if (r.onError)
            r.onError(QCoreApplication::translate("HumanizeService", "Failed to prepare request"));
        return;
    }
    request.body = *body;
    util::logLine(QStringLiteral("📤 [HumanizeService] Request prepared, sending to: ") +
                  url.toString());

    auto delegate = std::make_shared<rewrite::StreamDelegate>(
        m_mainQueue, std::move(r.onToken), std::move(r.onComplete), std::move(r.onError), token);
    m_currentDelegate = delegate;
    m_currentTask = m_transport.start(std::move(request), std::move(delegate));
}
