// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpstreamReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qserver {

namespace {

// Bodies of error answers and non-streamed replies are read up to this size.
constexpr std::size_t maxWholeBody = 4 * 1024 * 1024;

std::string inMiB(std::size_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// 100000 as "100,000".
std::string grouped(qsizetype n)
{
    std::string digits = std::to_string(n);
    for (auto at = qsizetype(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

// choices[0].message.content of a whole chat completion.
QJsonValue completionContent(const QJsonObject& completion)
{
    return completion.value(QLatin1String("choices"))
        .toArray()
        .at(0)
        .toObject()
        .value(QLatin1String("message"))
        .toObject()
        .value(QLatin1String("content"));
}

} // namespace

UpstreamReply::UpstreamReply(const RelayConfig& config, ReplyOutlet& outlet)
    : m_config(config), m_outlet(outlet)
{}

void UpstreamReply::begin(int status, std::string_view reason, std::string_view contentType)
{
    m_status = status;
    m_reason = reason;
    m_eventStream = contentType.find("text/event-stream") != std::string_view::npos;
    if (StreamSink* client = m_outlet.client(); client && streamed())
        client->streamBegin();
}

bool UpstreamReply::take(std::string_view bytes)
{
    m_received += bytes.size();
    if (m_received > maxUpstreamBytes) {
        m_outlet.fail(502, "The upstream at " + who() + " sent more than " +
                               inMiB(maxUpstreamBytes) +
                               " for one rewrite; the rewrite was stopped there.");
        return false;
    }
    if (!streamed()) {
        m_whole.append(bytes);
        if (m_whole.size() <= maxWholeBody)
            return true;
        end();
        return false;
    }
    const auto fed = m_sse.feed(bytes, [this](std::string_view payload) { return relay(payload); });
    if (fed == SseLines::Fed::LineTooLong) {
        m_outlet.fail(502, "The upstream at " + who() + " sent a line longer than " +
                               inMiB(maxStreamLine) +
                               " in its stream; the rewrite was stopped there.");
        return false;
    }
    return fed == SseLines::Fed::Going && m_outlet.client();
}

void UpstreamReply::end()
{
    if (!m_outlet.client())
        return;
    // A stream that ends without "[DONE]" but with a complete body is taken as whole.
    if (streamed())
        return endOfStream();
    endOfWholeBody();
}

bool UpstreamReply::relay(std::string_view payload)
{
    if (payload == wire::donePayload) {
        endOfStream();
        return false;
    }
    QJsonObject chunk =
        QJsonDocument::fromJson(QByteArray::fromRawData(payload.data(), qsizetype(payload.size())))
            .object();
    // An error object inside the stream: passed on in words that name the upstream.
    if (chunk.value(QLatin1String("error")).isObject()) {
        failReportedError(payload);
        return false;
    }
    m_think.feed(payload, chunk, m_pass);
    return m_outlet.client() != nullptr;
}

void UpstreamReply::pass(std::string_view payload, qsizetype characters)
{
    StreamSink* client = m_outlet.client();
    if (!client)
        return;
    m_characters += characters;
    if (m_characters > maxReplyCharacters)
        return m_outlet.fail(502, tooManyCharacters());
    client->streamEvent(payload);
}

void UpstreamReply::endOfStream()
{
    if (!m_think.finish(m_pass))
        return m_outlet.fail(502, onlyReasoned());
    StreamSink* client = m_outlet.client();
    if (!client)
        return;
    m_outlet.stop();
    client->streamDone();
}

void UpstreamReply::endOfWholeBody()
{
    if (m_status / 100 != 2)
        return m_outlet.fail(502, upstreamStatusMessage(m_config.address, m_config.model, m_status,
                                                        m_reason, m_whole, m_config.key));
    // An upstream that ignored "stream": one whole completion, passed on as one delta.
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(m_whole)).object();
    if (o.value(QLatin1String("error")).isObject() || o.value(QLatin1String("error")).isString())
        return failReportedError(m_whole);
    const QJsonValue content = completionContent(o);
    if (!content.isString())
        return m_outlet.fail(502, "The upstream at " + who() +
                                      " did not answer with a chat completion (neither a stream "
                                      "nor a completion object).");
    const std::optional<QString> answer = withoutThinking(content.toString());
    if (!answer)
        return m_outlet.fail(502, onlyReasoned());
    if (answer->size() > maxReplyCharacters && codePoints(*answer) > maxReplyCharacters)
        return m_outlet.fail(502, tooManyCharacters());
    StreamSink* client = m_outlet.client();
    m_outlet.stop();
    client->streamBegin();
    client->streamEvent(wire::deltaPayload(*answer, m_config.model));
    client->streamDone();
}

void UpstreamReply::failReportedError(std::string_view body)
{
    const std::string own = upstreamOwnMessage(body, m_config.key);
    m_outlet.fail(502, "The upstream at " + who() + " reported an error" +
                           (own.empty() ? "." : ": " + own));
}

std::string UpstreamReply::tooManyCharacters() const
{
    return "The upstream at " + who() + " sent more than " + grouped(maxReplyCharacters) +
           " characters; the rewrite was stopped there.";
}

std::string UpstreamReply::onlyReasoned() const
{
    return "The model \"" + m_config.model + "\" only reasoned: the reply of the upstream at " +
           who() + " ended inside its <think> block, with no answer after it.";
}

} // namespace qserver
