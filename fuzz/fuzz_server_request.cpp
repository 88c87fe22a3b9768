// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// libFuzzer target for the request side of quorvel-server. Per input:
//  1. the bytes as what a client sends on its connection, read with the server's own read
//     loop and parser limits, once in reads as large as the buffer takes and once in reads the
//     input chooses: nothing thrown, the buffer within its bound, the same outcome both ways;
//  2. a request that was read whole: its route, Host, token and content type as the server
//     takes them, its body through the rewrite request reader, and an accepted rewrite through
//     the demo (its pieces make up the rewrite) and into the upstream's request body (the text
//     arrives unchanged);
//  3. the log's escaping of the bytes: no control character left, and valid UTF-8.
// The bytes FF FE N stand for N KiB of 'a', so short inputs reach the server's size bounds.

#include "ClientRequest.h"
#include "Demo.h"
#include "HttpRead.h"
#include "Log.h"
#include "Protocol.h"
#include "Relay.h"
#include "TokenCheck.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace qserver;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A client's side of a connection: the bytes, in reads cut where the cuts say (none: as
// large as asked for), then the end of the stream.
class CutStream {
public:
    using executor_type = net::io_context::executor_type;
    CutStream(net::io_context& io, std::string_view bytes, std::vector<std::size_t> cuts)
        : m_io(io), m_bytes(bytes), m_cuts(std::move(cuts))
    {}
    executor_type get_executor() { return m_io.get_executor(); }

    template <class Buffers, class Handler> void async_read_some(const Buffers& buffers, Handler h)
    {
        beast::error_code ec;
        std::size_t n = 0;
        if (m_at >= m_bytes.size()) {
            ec = net::error::eof;
        } else {
            std::size_t want = m_bytes.size() - m_at;
            if (m_next < m_cuts.size())
                want = std::min(want, m_cuts[m_next++]);
            n = net::buffer_copy(buffers, net::buffer(m_bytes.data() + m_at, want));
            m_at += n;
        }
        net::post(m_io, [h = std::move(h), ec, n]() mutable { h(ec, n); });
    }

private:
    net::io_context& m_io;
    std::string_view m_bytes;
    std::vector<std::size_t> m_cuts;
    std::size_t m_next = 0;
    std::size_t m_at = 0;
};

// What the server makes of the bytes: a whole request, or the status it refuses them with
// (0: the client sent nothing). Which of the parser's errors bytes that are wrong in more
// than one way bring first depends on how they were cut (a malformed field may be seen
// before the head is found too long, or not), so refusals compare as refusals.
struct Outcome {
    std::string error; // empty: a whole request
    http::request<http::string_body> request;
    bool operator==(const Outcome& other) const
    {
        if (error.empty() != other.error.empty() || (error == "0") != (other.error == "0"))
            return false;
        if (!error.empty())
            return true;
        const auto& a = request;
        const auto& b = other.request;
        if (a.method_string() != b.method_string() || a.target() != b.target() ||
            a.version() != b.version() || a.body() != b.body())
            return false;
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end() && j != b.end(); ++i, ++j)
            if (i->name_string() != j->name_string() || i->value() != j->value())
                return false;
        return i == a.end() && j == b.end();
    }
};

Outcome read(std::string_view bytes, std::vector<std::size_t> cuts)
{
    net::io_context io;
    CutStream stream(io, bytes, std::move(cuts));
    beast::flat_buffer buffer(maxUnparsedBytes);
    RequestParser parser;
    limitRequestParser(parser);
    Outcome outcome;
    bool done = false;
    readUntil(
        stream, buffer, parser, [](const auto& p) { return p.is_done(); },
        [&](beast::error_code ec) {
            done = true;
            if (ec == http::error::end_of_stream)
                outcome.error = "0";
            else if (ec)
                outcome.error = std::to_string(refusalFor(ec).status);
        });
    try {
        io.run();
    } catch (...) {
        fail("an exception left the read");
    }
    if (!done)
        fail("the read never ended");
    if (buffer.size() > maxUnparsedBytes || buffer.capacity() > 2 * maxUnparsedBytes)
        fail("the buffer passed its bound");
    if (outcome.error.empty()) {
        if (!parser.is_done())
            fail("a request taken before it was whole");
        outcome.request = parser.release();
        if (outcome.request.body().size() > wire::maxBodyBytes)
            fail("a body past its bound");
    }
    return outcome;
}

bool validUtf8(const std::string& text)
{
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

void checkPrintable(std::string_view bytes)
{
    const std::string out = printable(bytes);
    for (const char c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            fail("a control character left in a log line");
    }
    if (!validUtf8(out))
        fail("a log line that is not UTF-8");
    for (const char* separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (out.find(separator) != std::string::npos)
            fail("a line separator left in a log line");
    for (unsigned c1 = 0x80; c1 <= 0x9F; ++c1) {
        const char bytes2[] = {'\xC2', char(c1), 0};
        if (out.find(bytes2) != std::string::npos)
            fail("a C1 control left in a log line");
    }
}

void checkRequest(const http::request<http::string_body>& request)
{
    const std::string path = routePath(request.target());
    if (path.find("//") != std::string::npos || path.find('?') != std::string::npos)
        fail("a route with a doubled slash or a query");
    isLoopbackHost(request[http::field::host]);
    isJsonContentType(request[http::field::content_type]);
    const std::string_view token = bearerToken(request[http::field::authorization]);
    if (!token.empty() && (token.front() == ' ' || token.back() == ' '))
        fail("a token with blanks around it");
    TokenCheck({"sk-fuzz"}).accepts(token);

    const auto parsed = parseRewriteRequest(request.body());
    if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
        if ((refusal->status != 400 && refusal->status != 413) || refusal->message.empty())
            fail("a refusal without its status or words");
        checkPrintable(refusal->message);
        return;
    }
    const RewriteRequest& rewrite = std::get<RewriteRequest>(parsed);
    if (rewrite.tone.isEmpty() || rewrite.tone.size() > 100 ||
        rewrite.examples.size() > wire::maxSamples)
        fail("a rewrite request past its bounds");
    checkPrintable(rewrite.tone.toStdString());
    const QJsonObject upstream =
        QJsonDocument::fromJson(QByteArray::fromStdString(upstreamRequestBody(rewrite, "m")))
            .object();
    if (upstream.value(QLatin1String("messages"))
            .toArray()
            .at(1)
            .toObject()
            .value(QLatin1String("content")) != QJsonValue(rewrite.text))
        fail("the upstream's request lost the text");
    // The demo's rules are slow on long texts; what they do to a short one is what matters.
    if (rewrite.text.size() > 2048)
        return;
    const QString rewritten = demoRewrite(rewrite.text, rewrite.tone);
    const QStringList pieces = streamPieces(rewritten);
    if (pieces.join(QString()) != rewritten)
        fail("the demo's pieces do not make up its rewrite");
    for (const QString& piece : pieces) {
        const QJsonObject chunk =
            QJsonDocument::fromJson(QByteArray::fromStdString(wire::deltaPayload(piece, "demo")))
                .object();
        if (wire::deltaContent(chunk) != piece)
            fail("a delta that does not carry its piece");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes;
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < size; ++at) {
        if (data[at] == 0xFF && at + 2 < size && data[at + 1] == 0xFE) {
            bytes.append(std::size_t(data[at + 2]) * 1024, 'a');
            at += 2;
            continue;
        }
        bytes += char(data[at]);
        // Each byte also chooses where a read ends, from 1 to 64 bytes on.
        cuts.push_back(1 + data[at] % 64);
    }

    const Outcome whole = read(bytes, {});
    const Outcome cut = read(bytes, cuts);
    if (!(whole == cut))
        fail("the request reads differently when its bytes come in other reads");
    if (whole.error.empty())
        checkRequest(whole.request);
    checkPrintable(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
