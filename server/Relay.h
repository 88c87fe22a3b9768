// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Relay mode: each rewrite becomes one streamed chat-completion request to an
// OpenAI-compatible upstream, whose deltas are passed on as they arrive.

#include "Protocol.h"
#include "Stream.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qserver {

struct UpstreamAddress {
    bool tls = false;
    std::string host; // without brackets for IPv6
    std::string port;
    std::string path;    // the base path, without a trailing slash
    std::string query;   // kept for services that want one (e.g. an API version)
    std::string display; // scheme://host[:port]/path, for messages (never credentials)

    static std::optional<UpstreamAddress> parse(const std::string& url, std::string* why);
    std::string hostHeader() const;
    std::string target() const
    {
        return path + "/chat/completions" + (query.empty() ? "" : "?" + query);
    }
};

struct RelayConfig {
    UpstreamAddress address;
    std::string model;
    std::string key;                                // empty: no Authorization header
    int timeoutS = 60;                              // the longest silence
    int totalTimeoutS = 900;                        // the longest a whole rewrite may take
    std::shared_ptr<boost::asio::ssl::context> tls; // set when address.tls
};

// What one rewrite may bring from the upstream: characters of the reply passed on, bytes of
// its body in all, and bytes of one line of its stream.
inline constexpr qsizetype maxReplyCharacters = 100000;
inline constexpr std::size_t maxUpstreamBytes = 64 * 1024 * 1024;
inline constexpr std::size_t maxStreamLine = 4 * 1024 * 1024;

// The system message: rewrite the user's text in the samples' voice, in this tone, and
// answer with the rewritten text only. A built-in tone keeps its own wording; any other tone
// is the user's instruction, given in one line of its own.
QString rewriteInstructions(const QStringList& samples, const QString& tone);
// The upstream's request body: model, stream, system and user messages.
std::string upstreamRequestBody(const RewriteRequest& request, const std::string& model);

// The message for an upstream that answered with an error status; names the upstream and
// carries its own message where that cannot hold the key.
std::string upstreamStatusMessage(const UpstreamAddress& upstream, const std::string& model,
                                  int status, std::string_view reason, std::string_view body,
                                  const std::string& key = {});
// The upstream's own error text from an error body (JSON in the usual shapes, or text), at
// most 300 characters, with the key and every long part of it hidden first; empty when
// even so it would hold part of the key.
std::string upstreamOwnMessage(std::string_view body, const std::string& key = {});

// Parts of the key this long or longer are hidden wherever an upstream's words are passed on.
inline constexpr std::size_t keyPartLength = 8;
// The text with the secret, and every run of at least keyPartLength bytes that stands in the
// secret too, replaced by "[hidden]". A secret shorter than that is hidden where it stands
// whole.
std::string scrub(std::string_view text, std::string_view secret);
// Whether the text holds keyPartLength consecutive bytes of the secret (or all of a shorter one).
bool holdsSecretPart(std::string_view text, std::string_view secret);

// Cuts a server-sent event stream into the payloads of its data lines. Handles "data:"
// with or without the blank, CR LF line ends and lines cut across reads. Each byte is looked
// at once, however long a line grows across reads, and a line may grow to maxLine bytes.
class SseLines {
public:
    enum class Fed { Going, Stopped, LineTooLong };
    explicit SseLines(std::size_t maxLine = maxStreamLine) : m_maxLine(maxLine) {}
    // Calls onPayload for each complete data line; Stopped once it returned false.
    Fed feed(std::string_view bytes, const std::function<bool(std::string_view)>& onPayload);

private:
    std::string m_partial;
    std::size_t m_maxLine;
};

// The reply's text without a leading <think>…</think> block of reasoning (and the blanks
// around it); nullopt when the block never closes.
std::optional<QString> withoutThinking(const QString& content);

// The same for a streamed reply, payload by payload, as some models (served by llama.cpp's
// server, vLLM, Ollama) stream their reasoning at the start of the content. A payload is
// held back only while the content so far may still be the opening of such a block; once it
// cannot be, everything held and everything after goes on unchanged. Within the block,
// payloads with content are left out; the one that closes it goes on with its content cut
// to the answer that follows.
class ThinkFilter {
public:
    // A payload to pass on, with the number of characters (code points) of its content.
    using Pass = std::function<void(std::string_view payload, qsizetype characters)>;
    // One payload of the stream (a data line's text that is neither "[DONE]" nor an error),
    // with its JSON object (empty when it is none).
    void feed(std::string_view payload, QJsonObject& chunk, const Pass& pass);
    // The stream has ended: what is held goes on. False when it ended inside the block.
    bool finish(const Pass& pass);

private:
    enum class State { Opening, InBlock, AfterBlock, Answer };
    // Content of the block, up to and past its closing tag.
    void feedBlock(QStringView text, std::string_view payload, QJsonObject& chunk,
                   const Pass& pass);
    // Content after the block: blanks left out, then the answer, which ends the filtering.
    // whole: the text is all of this payload's content.
    void answer(QStringView text, bool whole, std::string_view payload, QJsonObject& chunk,
                const Pass& pass);
    State m_state = State::Opening;
    QString m_seen; // Opening: the content held back; InBlock: the last characters seen
    std::vector<std::pair<std::string, qsizetype>> m_held;
    std::size_t m_heldBytes = 0;
};

// Runs on the executor's thread: the one of the client connection it serves.
std::shared_ptr<Producer> makeUpstreamCall(const boost::asio::any_io_executor& executor,
                                           const RelayConfig& config, std::string body);

// The TLS context for https upstreams: the system's CAs, plus caFile when given.
std::shared_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& caFile,
                                                          std::string* error);

} // namespace qserver
