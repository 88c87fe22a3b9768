// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/RoutingHttpTransport.h"

#include <QList>

#include <arpa/inet.h>

namespace platform {

namespace {

QByteArray withoutBrackets(QByteArray s)
{
    if (s.startsWith('[') && s.endsWith(']'))
        s = s.mid(1, s.size() - 2);
    return s;
}

bool covers(const QByteArray& noProxy, const QUrl& url)
{
    QByteArray host = url.host().toUtf8().toLower();
    if (host.endsWith('.'))
        host.chop(1);
    unsigned char buffer[sizeof(in6_addr)];
    const bool address = inet_pton(AF_INET, host.constData(), buffer) == 1 ||
                         inet_pton(AF_INET6, host.constData(), buffer) == 1;
    for (QByteArray entry : noProxy.split(',')) {
        entry = withoutBrackets(entry.trimmed().toLower());
        if (entry == "*")
            return true;
        if (address) {
            if (entry == host)
                return true;
            continue;
        }
        while (entry.startsWith('.'))
            entry.remove(0, 1);
        if (entry.endsWith('.'))
            entry.chop(1);
        if (entry.isEmpty())
            continue;
        if (host == entry || host.endsWith('.' + entry))
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> RoutingHttpTransport::processEnvironment(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

RoutingHttpTransport::RoutingHttpTransport(
    std::optional<std::chrono::milliseconds> idleTimeoutOverride)
    : m_plain(idleTimeoutOverride), m_curl(idleTimeoutOverride)
{}

std::shared_ptr<HttpTask> RoutingHttpTransport::start(HttpRequest request,
                                                      std::shared_ptr<HttpResponseHandler> handler)
{
    HttpTransport& transport =
        routeFor(request.url) == Route::Plain ? static_cast<HttpTransport&>(m_plain) : m_curl;
    return transport.start(std::move(request), std::move(handler));
}

RoutingHttpTransport::Route RoutingHttpTransport::routeFor(const QUrl& url,
                                                           const Environment& environment)
{
    if (url.scheme() != QLatin1String("http") || proxied(url, environment))
        return Route::Curl;
    return Route::Plain;
}

bool RoutingHttpTransport::proxied(const QUrl& url, const Environment& environment)
{
    bool proxy = false;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        proxy = proxy || !environment(name).value_or(QByteArray()).trimmed().isEmpty();
    if (!proxy)
        return false;
    std::optional<QByteArray> noProxy = environment("no_proxy");
    if (!noProxy)
        noProxy = environment("NO_PROXY");
    return !noProxy || !covers(*noProxy, url);
}

} // namespace platform
