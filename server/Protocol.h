// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What Quorvel sends and what it reads back, as bytes: the rewrite request, the server-sent
// events of the reply, error objects and the release record of the version endpoint.

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <variant>

namespace qserver {

inline constexpr std::size_t maxBodyBytes = 1024 * 1024;
inline constexpr int maxSamples = 20;
inline constexpr int maxTextCharacters = 100000;

// The line Quorvel puts in front of the text in its one user message.
inline constexpr std::string_view promptLine = "Rewrite this in my voice:\n\n";

struct RewriteRequest {
    QStringList examples;
    QString tone;
    QString text; // without the prompt line
};

// A request the server does not take, with the status and error object to answer it with.
struct Refusal {
    int status = 400;
    std::string type = "invalid_request_error";
    std::string message;
};

std::variant<RewriteRequest, Refusal> parseRewriteRequest(std::string_view body);

// Number of user-perceived characters (grapheme clusters).
int characterCount(const QString& text);

// {"error":{"type":...,"message":...}}, compact.
std::string errorObject(std::string_view type, std::string_view message);
// One server-sent event: "data: " + payload + "\n\n".
std::string dataEvent(std::string_view payload);
// A chat-completion chunk whose first choice's delta carries the text.
std::string deltaPayload(const QString& content, std::string_view model);
inline constexpr std::string_view doneEvent = "data: [DONE]\n\n";

// The release record that says this build is the newest one.
std::string ownVersionRecord();
// Empty when json is a release record Quorvel reads, else why not.
std::string checkVersionRecord(std::string_view json);

} // namespace qserver
