// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading an HTTP message from a stream into one of Beast's parsers, for the client side and
// the upstream side alike: every byte not parsed yet waits in a buffer of bounded size, and
// nothing the parser throws leaves the read.

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace qserver {

// What the buffer may hold at once. Beast parses a head, the size line of a chunk with its
// extensions and the trailer only once each is complete in the buffer, and keeps reading
// while it is not, so this bound is theirs too; the body itself passes through.
inline constexpr std::size_t maxUnparsedBytes = 32 * 1024;

// Feeds the parser what the buffer holds and drops what it took. Beast throws where a field
// does not fit its table (a value of 64 KiB or more) and when memory runs out: either
// becomes an error of this message.
template <class Parser>
void parseBuffered(boost::beast::flat_buffer& buffer, Parser& parser, boost::beast::error_code& ec)
{
    namespace http = boost::beast::http;
    try {
        buffer.consume(parser.put(buffer.data(), ec));
    } catch (const std::length_error&) {
        ec = http::error::header_limit;
    } catch (...) {
        ec = boost::asio::error::no_memory;
    }
}

// Reads until done(parser) holds after a step of the parser, or an error: end_of_stream when
// the peer closed before a message began, buffer_overflow when the buffer is full and the
// parser still needs more, need_buffer when a buffer body is full. The handler, called as
// handler(error_code), runs on the stream's executor, never inside this call.
template <class Stream, class Parser, class Done, class Handler>
void readUntil(Stream& stream, boost::beast::flat_buffer& buffer, Parser& parser, Done done,
               Handler handler, bool fromRead = false)
{
    namespace net = boost::asio;
    namespace http = boost::beast::http;
    boost::beast::error_code ec;
    const auto finish = [&](boost::beast::error_code result) {
        if (fromRead)
            return handler(result);
        net::post(stream.get_executor(),
                  [handler = std::move(handler), result]() mutable { handler(result); });
    };
    while (buffer.size() > 0) {
        const std::size_t before = buffer.size();
        parseBuffered(buffer, parser, ec);
        if (ec == http::error::need_more)
            break;
        if (ec || done(parser))
            return finish(ec);
        if (buffer.size() == before)
            break;
    }
    // As Beast reads: what the buffer has room for without growing, at least 512 bytes, at
    // most 64 KiB, and never past its bound.
    const std::size_t size = boost::beast::read_size(buffer, 65536);
    if (size == 0)
        return finish(http::error::buffer_overflow);
    const auto space = buffer.prepare(size);
    stream.async_read_some(
        space, [&stream, &buffer, &parser, done = std::move(done),
                handler = std::move(handler)](boost::beast::error_code ec, std::size_t n) mutable {
            buffer.commit(n);
            if (ec == net::error::eof) {
                if (!parser.got_some())
                    return handler(http::error::end_of_stream);
                ec = {};
                try {
                    parser.put_eof(ec);
                } catch (...) {
                    ec = net::error::no_memory;
                }
                return handler(ec);
            }
            if (ec)
                return handler(ec);
            readUntil(stream, buffer, parser, std::move(done), std::move(handler), true);
        });
}

} // namespace qserver
