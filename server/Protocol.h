// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the server reads Quorvel's rewrite request and what it answers beside the rewrite
// itself: refusals and the release record of the version endpoint. The wire format both
// sides share is in wire/.

#include "wire/Reply.h"
#include "wire/Request.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <variant>

namespace qserver {

struct RewriteRequest {
    QStringList examples;
    QString tone; // a built-in tone's name, or an instruction of the user's own (wire/Tone.h)
    QString text; // without the prompt line
};

// A request the server does not take, with the status and error object to answer it with.
struct Refusal {
    int status = 400;
    std::string type = std::string(wire::invalidRequestType);
    std::string message;
};

std::variant<RewriteRequest, Refusal> parseRewriteRequest(std::string_view body);

// What a request over wire::maxBodyBytes hears.
inline constexpr std::string_view bodyTooLargeMessage = "The request body is larger than 1 MiB.";
static_assert(wire::maxBodyBytes == 1024 * 1024, "the message names the limit");

// The release record that says this build is the newest one.
std::string ownVersionRecord();
// Empty when json is a release record Quorvel reads, else why not.
std::string checkVersionRecord(std::string_view json);

} // namespace qserver
