// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A client's request as the server takes it: read with bounds, answered in words when it
// cannot be read, and routed by its path, Host and content type.

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>

#include <string>
#include <string_view>

namespace qserver {

// A client's request is read with this parser, its head and body bounded.
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
void limitRequestParser(RequestParser& parser);

// How a request that could not be read (other than for time) is answered.
struct RequestRefusal {
    int status = 400;
    std::string message;
};
RequestRefusal refusalFor(boost::system::error_code ec);

// Whether a Host header names this machine's loopback interface: localhost, 127.x.y.z or
// [::1], with or without a port. An empty one (HTTP/1.0) counts as loopback.
bool isLoopbackHost(std::string_view host);

// The request path as routed: doubled slashes collapsed, the query dropped ("/v1//version?x"
// is "/v1/version").
std::string routePath(std::string_view target);
// Whether a Content-Type value names JSON (parameters such as a charset aside).
bool isJsonContentType(std::string_view value);

} // namespace qserver
