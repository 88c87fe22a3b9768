// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"
#include "platform/linux/CurlHttpTransport.h"
#include "platform/linux/PlainHttpTransport.h"

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// The Linux transport: plain http:// goes over PlainHttpTransport, so that libcurl and its TLS
// libraries are loaded only by a Quorvel that sends an https:// request, or one that must go
// through a proxy (libcurl reads the proxy settings from the environment, and makes the final
// call on them).
class RoutingHttpTransport final : public HttpTransport {
public:
    enum class Route { Plain, Curl };
    // A variable's value, or nothing when it is not set.
    using Environment = std::function<std::optional<QByteArray>(const char* name)>;
    static std::optional<QByteArray> processEnvironment(const char* name);

    explicit RoutingHttpTransport(
        std::optional<std::chrono::milliseconds> idleTimeoutOverride = std::nullopt);

    std::shared_ptr<HttpTask> start(HttpRequest request,
                                    std::shared_ptr<HttpResponseHandler> handler) override;

    static Route routeFor(const QUrl& url, const Environment& environment = processEnvironment);

    // Whether an http:// request to url is to go through a proxy: http_proxy, HTTP_PROXY,
    // all_proxy or ALL_PROXY is set and not empty, and no_proxy (or NO_PROXY when no_proxy is
    // unset) does not cover the host. no_proxy is a comma-separated list: "*" covers every
    // host; a name covers itself and the names under it ("example.com" and ".example.com"
    // both cover example.com and api.example.com); an address covers itself. Entries read
    // otherwise (a port, an address range) cover nothing here: such requests go to libcurl,
    // which reads them itself, so a misread never skips a proxy that should be used.
    static bool proxied(const QUrl& url, const Environment& environment);

private:
    PlainHttpTransport m_plain;
    CurlHttpTransport m_curl;
};

} // namespace platform
