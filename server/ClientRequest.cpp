// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClientRequest.h"

#include "Protocol.h"

#include <boost/beast/http/error.hpp>

#include <arpa/inet.h>

#include <cctype>

namespace qserver {

namespace http = boost::beast::http;

void limitRequestParser(RequestParser& parser)
{
    parser.body_limit(wire::maxBodyBytes);
    parser.header_limit(16 * 1024);
}

RequestRefusal refusalFor(boost::system::error_code ec)
{
    if (ec == http::error::body_limit)
        return {413, std::string(bodyTooLargeMessage)};
    if (ec == http::error::header_limit)
        return {431, "The request's headers are too large."};
    if (ec == http::error::buffer_overflow)
        return {431, "The request's chunk extensions or trailer fields are too large."};
    return {400, "Malformed HTTP request (" + ec.message() + ")."};
}

bool isLoopbackHost(std::string_view host)
{
    if (host.empty())
        return true;
    std::string name;
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        name = host.substr(1, close - 1);
        const auto rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return false;
    } else {
        name = host.substr(0, host.rfind(':'));
    }
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, name.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, name.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string routePath(std::string_view target)
{
    std::string path(target.substr(0, target.find('?')));
    std::string out;
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out += c;
    return out;
}

bool isJsonContentType(std::string_view value)
{
    std::string v(value.substr(0, value.find(';')));
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.pop_back();
    for (char& c : v)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return v == "application/json";
}

} // namespace qserver
