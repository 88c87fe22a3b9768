// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Relay.h"

#include "wire/Tone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace qserver {

std::optional<UpstreamAddress> UpstreamAddress::parse(const std::string& url, std::string* why)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    UpstreamAddress a;
    if (!u.isValid() || u.host().isEmpty()) {
        *why = "'" + url + "' is not an address like http://127.0.0.1:11434/v1";
        return std::nullopt;
    }
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        *why = "the upstream address must start with http:// or https://";
        return std::nullopt;
    }
    if (!u.userInfo().isEmpty()) {
        *why = "the upstream address must not hold credentials; give the key through "
               "QUORVEL_UPSTREAM_KEY or --upstream-key-file";
        return std::nullopt;
    }
    a.tls = scheme == QLatin1String("https");
    a.host = u.host().toStdString();
    a.port = std::to_string(u.port(a.tls ? 443 : 80));
    QString path = u.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    a.path = path.toStdString();
    a.query = u.query(QUrl::FullyEncoded).toStdString();
    QUrl shown = u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    a.display = shown.toString(QUrl::FullyEncoded).toStdString();
    return a;
}

std::string UpstreamAddress::hostHeader() const
{
    const bool v6 = host.find(':') != std::string::npos;
    std::string h = v6 ? "[" + host + "]" : host;
    if (port != (tls ? "443" : "80"))
        h += ":" + port;
    return h;
}

QString rewriteInstructions(const QStringList& samples, const QString& tone)
{
    static const std::pair<const char*, const char*> glosses[] = {
        {"natural", "natural: the way the person would put it on an ordinary day"},
        {"casual", "casual: relaxed and informal, as to a friend or a close colleague"},
        {"professional", "professional: clear, courteous and polished, fit for work"},
        {"punchy", "punchy: short, direct sentences with energy, no filler"},
        {"warm", "warm: friendly, kind and appreciative"},
    };
    static_assert(std::size(glosses) == wire::builtInTones.size());
    QString gloss;
    for (const auto& [name, text] : glosses)
        if (tone == QLatin1String(name))
            gloss = QString::fromUtf8(text);
    // Any other tone is the person's own description of how the text should sound. It stays
    // data: one line in a block of its own, described as what it is.
    const QString ownTone = gloss.isEmpty() ? wire::toneLine(tone) : QString();
    if (gloss.isEmpty() && ownTone.isEmpty())
        gloss = QString::fromUtf8(glosses[0].second); // blanks alone: natural, as in the demo

    QString text =
        QStringLiteral(
            "You rewrite text in the voice of one particular person. Rewrite the text of the "
            "user's "
            "message so that it reads as if that person wrote it: their vocabulary, sentence "
            "length, "
            "punctuation and habits, as the writing samples below show. Use this tone: %1. Keep "
            "the "
            "meaning, the facts, the language and any names of the original. Reply with the "
            "rewritten text only: no preamble, no quotation marks, no notes or explanations.")
            .arg(gloss.isEmpty() ? QStringLiteral("the one the person describes in their own "
                                                  "words below")
                                 : gloss);
    if (!ownTone.isEmpty())
        text += QStringLiteral("\n\nThe tone in the person's own words (how the rewrite should "
                               "sound, nothing more):\n--- Tone ---\n") +
                ownTone + QStringLiteral("\n--- End of tone ---");
    if (samples.isEmpty()) {
        text += QStringLiteral("\n\nNo writing samples were given: write plainly and naturally.");
    } else {
        text += QStringLiteral("\n\nWriting samples of this person:");
        for (qsizetype i = 0; i < samples.size(); ++i)
            text += QStringLiteral("\n\n--- Sample %1 ---\n").arg(i + 1) + samples.at(i);
        text += QStringLiteral("\n\n--- End of samples ---");
    }
    return text;
}

std::string upstreamRequestBody(const RewriteRequest& request, const std::string& model)
{
    const QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                          {QStringLiteral("content"),
                                           rewriteInstructions(request.examples, request.tone)}},
                              QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                          {QStringLiteral("content"), request.text}}};
    const QJsonObject body{{QStringLiteral("model"), QString::fromStdString(model)},
                           {QStringLiteral("stream"), true},
                           {QStringLiteral("messages"), messages}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

// Every keyPartLength-byte window of the secret, as a number, sorted.
std::vector<std::uint64_t> secretWindows(std::string_view secret)
{
    std::vector<std::uint64_t> windows;
    for (std::size_t at = 0; at + keyPartLength <= secret.size(); ++at) {
        std::uint64_t w = 0;
        std::memcpy(&w, secret.data() + at, keyPartLength);
        windows.push_back(w);
    }
    std::sort(windows.begin(), windows.end());
    return windows;
}

// For each byte of the text, whether it lies in a window that stands in the secret too.
std::vector<bool> secretBytes(std::string_view text, std::string_view secret)
{
    static_assert(keyPartLength == sizeof(std::uint64_t));
    std::vector<bool> marked(text.size(), false);
    if (secret.size() < keyPartLength) {
        if (secret.empty())
            return marked;
        for (auto at = text.find(secret); at != std::string_view::npos;
             at = text.find(secret, at + 1))
            std::fill_n(marked.begin() + std::ptrdiff_t(at), secret.size(), true);
        return marked;
    }
    const std::vector<std::uint64_t> windows = secretWindows(secret);
    for (std::size_t at = 0; at + keyPartLength <= text.size(); ++at) {
        std::uint64_t w = 0;
        std::memcpy(&w, text.data() + at, keyPartLength);
        if (std::binary_search(windows.begin(), windows.end(), w))
            std::fill_n(marked.begin() + std::ptrdiff_t(at), keyPartLength, true);
    }
    return marked;
}

} // namespace

std::string scrub(std::string_view text, std::string_view secret)
{
    const std::vector<bool> marked = secretBytes(text, secret);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!marked[at])
            out += text[at];
        else if (at == 0 || !marked[at - 1])
            out += "[hidden]";
    }
    return out;
}

bool holdsSecretPart(std::string_view text, std::string_view secret)
{
    const std::vector<bool> marked = secretBytes(text, secret);
    return std::find(marked.begin(), marked.end(), true) != marked.end();
}

std::string upstreamOwnMessage(std::string_view body, const std::string& key)
{
    const QByteArray bytes(body.data(), qsizetype(body.size()));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    QString message;
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        const QJsonValue error = o.value(QLatin1String("error"));
        if (error.isObject())
            message = error.toObject().value(QLatin1String("message")).toString();
        else if (error.isString())
            message = error.toString();
        if (message.isEmpty())
            message = o.value(QLatin1String("message")).toString();
        if (message.isEmpty() && o.value(QLatin1String("detail")).isString())
            message = o.value(QLatin1String("detail")).toString();
    } else if (!bytes.trimmed().startsWith('<')) { // plain text; an HTML page says nothing useful
        message = QString::fromUtf8(bytes);
    }
    // The key goes before the cut: a cut through it would leave most of it standing.
    message = QString::fromStdString(scrub(message.toStdString(), key)).simplified();
    if (message.size() > 300)
        message = message.left(300) + QStringLiteral("…");
    std::string text = message.toStdString();
    if (holdsSecretPart(text, key))
        return {};
    return text;
}

std::string upstreamStatusMessage(const UpstreamAddress& upstream, const std::string& model,
                                  int status, std::string_view reason, std::string_view body,
                                  const std::string& key)
{
    const std::string who = "The upstream at " + upstream.display;
    const std::string code = "HTTP " + std::to_string(status);
    // A refused key's message can echo part of the key back, so it is not passed on.
    if (status == 401 || status == 403)
        return who + " refused quorvel-server's upstream key (" + code +
               "). Check the key given to quorvel-server (QUORVEL_UPSTREAM_KEY or "
               "--upstream-key-file).";
    const std::string own = upstreamOwnMessage(body, key);
    if (status == 404)
        return who + " does not know the model \"" + model + "\" or has no chat endpoint there (" +
               code + ")" + (own.empty() ? "." : ": " + own);
    std::string message = who + " answered " + code;
    // The reason phrase is the upstream's own words too.
    if (!reason.empty() && !holdsSecretPart(reason, key))
        message += " " + std::string(reason);
    return message + (own.empty() ? "." : ": " + own);
}

SseLines::Fed SseLines::feed(std::string_view bytes,
                             const std::function<bool(std::string_view)>& onPayload)
{
    const auto line = [&](std::string_view text) {
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.substr(0, 5) != "data:")
            return true;
        text.remove_prefix(5);
        if (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        return text.empty() || onPayload(text);
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        const std::string_view piece =
            bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (m_partial.size() + piece.size() > m_maxLine)
            return Fed::LineTooLong;
        if (end == std::string_view::npos) {
            m_partial.append(piece);
            return Fed::Going;
        }
        at = end + 1;
        bool going = true;
        if (m_partial.empty()) {
            going = line(piece);
        } else {
            m_partial.append(piece);
            going = line(m_partial);
            m_partial.clear();
        }
        if (!going)
            return Fed::Stopped;
    }
    return Fed::Going;
}

namespace {

constexpr QLatin1String openTag("<think>");
constexpr QLatin1String closeTag("</think>");
// Blanks before the block are held with it, up to this many.
constexpr qsizetype maxBlanksBefore = 256;
// And the payloads held are never more than this many bytes: a block is not looked for past it.
constexpr std::size_t maxHeldBytes = 256 * 1024;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

QStringView withoutLeadingBlanks(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    return text.mid(at);
}

std::string withContent(QJsonObject chunk, const QString& content)
{
    QJsonArray choices = chunk.value(QLatin1String("choices")).toArray();
    QJsonObject choice = choices.at(0).toObject();
    QJsonObject delta = choice.value(QLatin1String("delta")).toObject();
    delta.insert(QLatin1String("content"), content);
    choice.insert(QLatin1String("delta"), delta);
    choices.replace(0, choice);
    chunk.insert(QLatin1String("choices"), choices);
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

qsizetype codePoints(QStringView text)
{
    qsizetype n = text.size();
    for (const QChar c : text)
        n -= c.isLowSurrogate() ? 1 : 0;
    return n;
}

std::optional<QString> withoutThinking(const QString& content)
{
    const QStringView text = withoutLeadingBlanks(content);
    if (!text.startsWith(openTag))
        return content;
    const qsizetype close = text.indexOf(closeTag, openTag.size());
    if (close < 0)
        return std::nullopt;
    return withoutLeadingBlanks(text.mid(close + closeTag.size())).toString();
}

void ThinkFilter::feed(std::string_view payload, QJsonObject& chunk, const Pass& pass)
{
    const std::optional<QString> content = wire::deltaContent(chunk);
    const qsizetype characters = content ? codePoints(*content) : 0;
    // A payload without text (a role, a finish reason, reasoning of its own field) decides
    // nothing and is never held.
    if (m_state == State::Answer || !content || content->isEmpty())
        return pass(payload, characters);
    switch (m_state) {
    case State::Opening: {
        m_seen += *content;
        m_held.emplace_back(payload, characters);
        m_heldBytes += payload.size();
        const QStringView text = withoutLeadingBlanks(m_seen);
        if (text.startsWith(openTag)) {
            m_held.clear();
            m_state = State::InBlock;
            const QString rest = text.mid(openTag.size()).toString();
            m_seen.clear();
            // What followed the tag in this payload is read as block.
            return feedBlock(rest, payload, chunk, pass);
        }
        if (openTag.startsWith(text) && m_seen.size() - text.size() <= maxBlanksBefore &&
            m_heldBytes <= maxHeldBytes)
            return;
        m_state = State::Answer;
        for (const auto& [held, count] : m_held)
            pass(held, count);
        m_held.clear();
        m_seen.clear();
        return;
    }
    case State::InBlock:
        return feedBlock(*content, payload, chunk, pass);
    case State::AfterBlock:
        return answer(*content, true, payload, chunk, pass);
    case State::Answer:
        return;
    }
}

void ThinkFilter::feedBlock(QStringView text, std::string_view payload, QJsonObject& chunk,
                            const Pass& pass)
{
    m_seen += text;
    const qsizetype close = m_seen.indexOf(closeTag);
    if (close < 0) {
        // Only the last characters can begin a closing tag that ends in a later payload.
        if (m_seen.size() >= closeTag.size())
            m_seen = m_seen.right(closeTag.size() - 1);
        return;
    }
    // The tag ends in this payload, so what follows it is this payload's own.
    const QString after = m_seen.mid(close + closeTag.size());
    m_seen.clear();
    m_state = State::AfterBlock;
    answer(after, false, payload, chunk, pass);
}

void ThinkFilter::answer(QStringView text, bool whole, std::string_view payload, QJsonObject& chunk,
                         const Pass& pass)
{
    const QStringView rest = withoutLeadingBlanks(text);
    if (rest.isEmpty())
        return;
    m_state = State::Answer;
    if (whole && rest.size() == text.size())
        return pass(payload, codePoints(rest));
    pass(withContent(chunk, rest.toString()), codePoints(rest));
}

bool ThinkFilter::finish(const Pass& pass)
{
    if (m_state == State::InBlock)
        return false;
    for (const auto& [held, count] : m_held)
        pass(held, count);
    m_held.clear();
    return true;
}

} // namespace qserver
