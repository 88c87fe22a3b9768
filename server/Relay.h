// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Relay mode: each rewrite becomes one streamed chat-completion request to an
// OpenAI-compatible upstream, whose deltas are passed on as they arrive.

#include "Protocol.h"
#include "Stream.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
    std::string key; // empty: no Authorization header
    int timeoutS = 60;
    std::shared_ptr<boost::asio::ssl::context> tls; // set when address.tls
};

// The system message: rewrite the user's text in the samples' voice, in this tone, and
// answer with the rewritten text only.
QString rewriteInstructions(const QStringList& samples, const QString& tone);
// The upstream's request body: model, stream, system and user messages.
std::string upstreamRequestBody(const RewriteRequest& request, const std::string& model);

// The message for an upstream that answered with an error status; names the upstream and
// carries its own message where that cannot hold the key.
std::string upstreamStatusMessage(const UpstreamAddress& upstream, const std::string& model,
                                  int status, std::string_view reason, std::string_view body);
// The upstream's own error text from an error body (JSON in the usual shapes, or text).
std::string upstreamOwnMessage(std::string_view body);
// Every occurrence of secret replaced by "[hidden]".
std::string scrub(std::string text, const std::string& secret);

// Cuts a server-sent event stream into the payloads of its data lines. Handles "data:"
// with or without the blank, CR LF line ends and lines cut across reads.
class SseLines {
public:
    // Calls onPayload for each complete data line; returns false once it stops early.
    bool feed(std::string_view bytes, const std::function<bool(std::string_view)>& onPayload);

private:
    std::string m_partial;
};

// Runs on the executor's thread: the one of the client connection it serves.
std::shared_ptr<Producer> makeUpstreamCall(const boost::asio::any_io_executor& executor,
                                           const RelayConfig& config, std::string body);

// The TLS context for https upstreams: the system's CAs, plus caFile when given.
std::shared_ptr<boost::asio::ssl::context> makeTlsContext(const std::string& caFile,
                                                          std::string* error);

} // namespace qserver
