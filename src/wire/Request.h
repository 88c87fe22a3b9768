// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rewrite request: POST <API base>/chat/completions with a JSON body of exactly
// {"stream": true, "examples": [samples], "tone": name, "messages": [{"role": "user",
// "content": prompt line + text}]}, and the limits the endpoint holds it to.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string_view>

namespace wire {

// Where the rewrite endpoint lives, after the API base.
inline constexpr std::string_view rewritePath = "/chat/completions";

// What the endpoint takes at most: a body of 1 MiB, 20 writing samples, and a text of 100,000
// characters (as characterCount() counts them, the prompt line not included).
inline constexpr std::size_t maxBodyBytes = 1024 * 1024;
inline constexpr int maxSamples = 20;
inline constexpr int maxTextCharacters = 100000;

// The line in front of the text in the one user message.
inline constexpr std::string_view promptLine = "Rewrite this in my voice:\n\n";

// The user message's content for a text, and the text of a content (the prompt line once
// taken off its front, where it stands).
QString userContent(const QString& text);
QString textOfContent(const QString& content);

// The request body, compact. Every text must be one JSON can carry as it stands (no lone
// UTF-16 surrogate): the sender checks that first.
QByteArray requestBody(const QString& text, const QString& tone, const QStringList& examples);

} // namespace wire
