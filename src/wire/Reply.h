// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rewrite reply. Either a stream of server-sent events, each data line "data: " and one
// chat-completion chunk whose first choice's delta carries a piece of the text, ending with
// the line "data: [DONE]" (an error after the stream has begun is an error object in a data
// line); or, when the rewrite fails before it begins, one JSON error object as the whole body.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QJsonObject;

namespace wire {

// A line that carries data begins with this, the payload following it.
inline constexpr std::string_view dataPrefix = "data: ";
// The payload of the last data line.
inline constexpr std::string_view donePayload = "[DONE]";

// One event: the data line of the payload and the empty line that ends it.
std::string dataEvent(std::string_view payload);
// The event that ends the stream.
inline constexpr std::string_view doneEvent = "data: [DONE]\n\n";
static_assert(doneEvent.substr(0, dataPrefix.size()) == dataPrefix &&
              doneEvent.substr(dataPrefix.size()).substr(0, donePayload.size()) == donePayload &&
              doneEvent.substr(dataPrefix.size() + donePayload.size()) == "\n\n");

// A comment line, which every reader passes over: it shows the stream is alive while the
// rewrite is slow to come.
std::string commentEvent(std::string_view text);

// A chat-completion chunk whose first choice's delta carries the content.
std::string deltaPayload(const QString& content, std::string_view model);
// What a chunk's first choice's delta carries, when it is a string.
std::optional<QString> deltaContent(const QJsonObject& chunk);

// {"error":{"type":...,"message":...}}, compact.
std::string errorObject(std::string_view type, std::string_view message);

// The type of the error objects that refuse a request.
inline constexpr std::string_view invalidRequestType = "invalid_request_error";
// The words a refusal of the API token begins with; Quorvel then tells the user to check the
// token in its settings instead of showing the message.
inline constexpr std::string_view invalidKeyWords = "Invalid API key";
bool isInvalidKeyError(const QString& type, const QString& message);

} // namespace wire
