// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

// What the Linux transports (plain sockets and libcurl) share, so that a transfer ends the
// same way, with the same words, whichever of them carried it.
namespace platform::http {

inline constexpr int maxRedirects = 10;

// What the user reads when a transfer ends this way.
inline const QString cancelledDescription = QStringLiteral("cancelled");
inline const QString timedOutDescription = QStringLiteral("The request timed out.");
inline const QString cutShortDescription =
    QStringLiteral("The connection closed before the reply was complete.");
inline const QString nothingReceivedDescription =
    QStringLiteral("The server closed the connection without answering.");
inline const QString tooManyRedirectsDescription =
    QStringLiteral("The server redirected the request too many times.");
inline const QString notHttpDescription = QStringLiteral("The server did not answer in HTTP.");
inline const QString couldNotConnectDescription =
    QStringLiteral("Could not connect to the server.");
inline const QString unsendableHeaderDescription =
    QStringLiteral("The request was not sent: one of its headers holds a line break.");
QString hostNotFoundDescription(const QString& host);
QString describeErrno(int err);

// A header whose name or value holds a line break (or a NUL) would end early on the wire and
// start another header of its own making: such a request is not sent. A token pasted with a
// line break inside it is the case seen in practice.
bool hasUnsendableHeader(const HttpRequest& request);

// Same scheme, host and port: where the request's headers may follow a redirect.
bool sameOrigin(const QUrl& a, const QUrl& b);

// Where a response sends the request on, when it is a redirect that is followed: within the
// request's origin only, so its headers (its token among them) never travel to another host.
// Empty when the response is the reply.
QUrl followedRedirect(const QUrl& from, int status, const QByteArray& location);

// The request of the next hop: a 303, and a 301 or 302 after a POST, turn into a GET without
// body, as browsers do; 307 and 308 repeat the request as it was.
void redirectRequest(HttpRequest& request, int status, const QUrl& target);

} // namespace platform::http
