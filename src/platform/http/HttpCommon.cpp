// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/http/HttpCommon.h"

#include <QCoreApplication>

#include <algorithm>

#include <cstring>

namespace platform::http {

QString timedOutDescription()
{
    return QCoreApplication::translate("HttpError", "The request timed out.");
}

QString cutShortDescription()
{
    return QCoreApplication::translate("HttpError",
                                       "The connection closed before the reply was complete.");
}

QString nothingReceivedDescription()
{
    return QCoreApplication::translate("HttpError",
                                       "The server closed the connection without answering.");
}

QString tooManyRedirectsDescription()
{
    return QCoreApplication::translate("HttpError",
                                       "The server redirected the request too many times.");
}

QString notHttpDescription()
{
    return QCoreApplication::translate("HttpError", "The server did not answer in HTTP.");
}

QString couldNotConnectDescription()
{
    return QCoreApplication::translate("HttpError", "Could not connect to the server.");
}

QString unsendableHeaderDescription()
{
    return QCoreApplication::translate(
        "HttpError", "The request was not sent: one of its headers holds a line break.");
}

QString hostNotFoundDescription(const QString& host)
{
    return QCoreApplication::translate("HttpError", "Host %1 not found").arg(host);
}

QString describeErrno(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme() == QLatin1String("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

QUrl followedRedirect(const QUrl& from, int status, const QByteArray& location)
{
    if (status < 300 || status >= 400 || location.isEmpty())
        return {};
    const QUrl target = from.resolved(QUrl::fromEncoded(location));
    if (!target.isValid() || !sameOrigin(from, target))
        return {};
    return target;
}

bool hasUnsendableHeader(const HttpRequest& request)
{
    const auto unsendable = [](const QByteArray& text) {
        return text.contains('\r') || text.contains('\n') || text.contains('\0');
    };
    return std::any_of(request.headers.cbegin(), request.headers.cend(),
                       [&](const std::pair<QByteArray, QByteArray>& h) {
                           return unsendable(h.first) || unsendable(h.second);
                       });
}

void redirectRequest(HttpRequest& request, int status, const QUrl& target)
{
    request.url = target;
    const bool toGet =
        status == 303 || ((status == 301 || status == 302) && request.method == "POST");
    if (toGet && request.method != "HEAD") {
        request.method = "GET";
        request.body.clear();
        request.headers.removeIf([](const std::pair<QByteArray, QByteArray>& h) {
            return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
}

} // namespace platform::http
