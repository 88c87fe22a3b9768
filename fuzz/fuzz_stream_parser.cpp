// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// libFuzzer target for the reply parser. Three checks per input:
//  1. the raw bytes as a reply, cut into chunks the input chooses, logging on: no crash, no hang;
//  2. a well-formed event stream built from the input: the same tokens, in the same order,
//     whole, in 1-byte chunks and in chunks the input chooses;
//  3. the JSON reader on the (repaired) bytes: keeping only the top level gives the same
//     verdict, and where it accepts, Qt's reader reads the same document out of the text and
//     out of the reader's printout;
//  4. the log's byte scrubber and byte excerpt on the (repaired) bytes give the UTF-8 of what
//     the text ones give, with a secret taken from the text itself.

#include "rewrite/Json.h"
#include "rewrite/SecretScrubber.h"
#include "rewrite/StreamParser.h"
#include "util/Log.h"

#include <QJsonDocument>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

using rewrite::StreamParser;

namespace {

struct Collect final : StreamParser::Sink {
    std::vector<QString> tokens;
    int errors = 0;
    void token(const QString& t) override { tokens.push_back(t); }
    void streamError(const QString&, const QString&) override { ++errors; }
    void wholeBodyError(const QString&, const QString&) override { ++errors; }
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void appendUnitEscape(std::string& out, unsigned unit, bool upper)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, upper ? "\\u%04X" : "\\u%04x", unit);
    out += buf;
}

char32_t pickCodePoint(FuzzedDataProvider& in)
{
    const auto r = in.ConsumeIntegral<std::uint32_t>();
    const std::uint32_t v = r >> 3;
    switch (r % 5) {
    case 0:
        return 0x20 + v % 0x5F;
    case 1:
        return v % 0x20;
    case 2:
        return 0x80 + v % 0x780;
    case 3: {
        char32_t cp = 0x800 + v % (0x10000 - 0x800 - 0x800);
        return cp >= 0xD800 ? cp + 0x800 : cp; // no surrogates
    }
    default:
        return 0x10000 + v % 0x100000;
    }
}

// A JSON string literal for cp, written one of the ways JSON allows.
void appendJsonChar(std::string& out, char32_t cp, FuzzedDataProvider& in)
{
    const int how = in.ConsumeIntegralInRange(0, 3);
    if (cp == '"' || cp == '\\' || cp < 0x20 || how == 0) {
        switch (cp) {
        case '"':
            out += how ? "\\\"" : "\\u0022";
            return;
        case '\\':
            out += how ? "\\\\" : "\\u005c";
            return;
        case '\n':
            out += how ? "\\n" : "\\u000a";
            return;
        case '\t':
            out += how ? "\\t" : "\\u0009";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        default:
            break;
        }
        if (cp < 0x10000) {
            appendUnitEscape(out, unsigned(cp), how == 1);
        } else {
            const char32_t v = cp - 0x10000;
            appendUnitEscape(out, 0xD800 + unsigned(v >> 10), how == 1);
            appendUnitEscape(out, 0xDC00 + unsigned(v & 0x3FF), how == 2);
        }
        return;
    }
    if (cp == '/' && how == 1) {
        out += "\\/";
        return;
    }
    appendUtf8(out, cp);
}

struct Built {
    std::string stream;
    std::vector<QString> tokens;
};

Built buildStream(FuzzedDataProvider& in)
{
    Built b;
    const std::string eol = in.ConsumeBool() ? "\r\n" : "\n";
    auto pad = [&in]() {
        static const char* pads[] = {"", " ", "\t", "  \t"};
        return std::string(pads[in.ConsumeIntegralInRange(0, 3)]);
    };
    const int count = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < count; ++i) {
        static const char* noise[] = {
            nullptr,          ": keep-alive",
            "event: message", "id: 42",
            "retry: 100",     "data:{\"choices\":[{\"delta\":{\"content\":\"no\"}}]}",
            "data: [DONE]",   "data: {\"choices\":[]}",
            "data: not json"};
        if (const char* n = noise[in.ConsumeIntegralInRange(0, 8)])
            b.stream += pad() + n + eol;

        QString token;
        std::string content;
        const int length = in.ConsumeIntegralInRange(0, 10);
        for (int j = 0; j < length; ++j) {
            const char32_t cp = pickCodePoint(in);
            // By hand: QString::fromUcs4 would take a U+FEFF for a byte order mark and drop it.
            if (cp < 0x10000) {
                token += QChar(char16_t(cp));
            } else {
                token += QChar(QChar::highSurrogate(cp));
                token += QChar(QChar::lowSurrogate(cp));
            }
            appendJsonChar(content, cp, in);
        }
        const std::string choice =
            "{\"index\":0,\"delta\":{\"content\":\"" + content + "\"},\"finish_reason\":null}";
        std::string object;
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            object = "{\"choices\":[" + choice + "]}";
            break;
        case 1:
            object = "{\"id\":\"chatcmpl-" + std::to_string(i) +
                     "\",\"object\":\"chat.completion.chunk\","
                     "\"created\":1767225600,\"model\":\"m\",\"choices\":[" +
                     choice + "]}";
            break;
        case 2:
            object = " { \"choices\" : [ " + choice +
                     " , {\"index\":1}] , \"error\" : null , \"n\" : -1.5e3 } ";
            break;
        default:
            object = "{\"error\":\"not an object\",\"usage\":{\"t\":[1,2,{}]},\"choices\":[" +
                     choice + "]}";
            break;
        }
        b.stream += pad() + "data: " + object + pad() + eol + eol;
        b.tokens.push_back(token);
    }
    b.stream += "data: [DONE]" + eol + eol;
    return b;
}

std::vector<QString> parse(const std::string& stream, const std::vector<std::size_t>& cuts)
{
    Collect sink;
    StreamParser parser(sink, StreamParser::Logging::Off);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        if (cut <= at || cut >= stream.size())
            continue;
        parser.feed(stream.data() + at, cut - at);
        at = cut;
    }
    parser.feed(stream.data() + at, stream.size() - at);
    if (sink.errors)
        fail("a well-formed stream reported an error");
    return sink.tokens;
}

void checkJson(const std::string& text)
{
    rewrite::json::Document doc, shallow;
    const bool valid = doc.parse(text);
    if (shallow.parse(text, 1) != valid)
        fail("keeping fewer nodes changed the verdict");
    if (!valid)
        return;
    const auto root = doc.root();
    // A member whose own members were skipped reads back, from its text, as the same value.
    if (const auto error = shallow.root().member("error"); error.isObject()) {
        rewrite::json::Document again;
        if (!again.parse(error.text()) ||
            again.root().printout() != root.member("error").printout())
            fail("a skipped member does not read back as the same value");
    }
    if (!root.isObject() && !root.isArray())
        return;
    QJsonParseError error;
    const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    const QJsonDocument qt = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail("the reader accepted a text Qt refuses");
    const QJsonDocument again = QJsonDocument::fromJson(root.printout().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || again != qt)
        fail("the printout does not read back as the same document");
}

void checkBytesAgainstText(const std::string& text, std::size_t secretAt, std::size_t secretBytes,
                           int excerptCount)
{
    // Whole characters only: the secret is text too.
    auto boundary = [&text](std::size_t i) {
        i = std::min(i, text.size());
        while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            --i;
        return i;
    };
    const std::size_t from = boundary(secretAt);
    const std::size_t to = boundary(from + secretBytes);
    const QString secret = util::fromUtf8Exact(std::string_view(text).substr(from, to - from));
    const rewrite::SecretScrubber scrub(secret);
    std::string scratch;
    const std::string_view bytes = scrub(text, scratch);
    const QByteArray expected = scrub(util::fromUtf8Exact(text)).toUtf8();
    if (std::string_view(expected.constData(), std::size_t(expected.size())) != bytes)
        fail("the byte scrubber differs from the text scrubber");
    std::string excerpt;
    util::appendExcerpt(excerpt, text, excerptCount);
    if (QByteArray::fromStdString(excerpt) !=
        util::excerpt(util::fromUtf8Exact(text), excerptCount).toUtf8())
        fail("the byte excerpt differs from the text excerpt");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Log lines go to standard output; libFuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // 1. Raw bytes, logging on, with a secret to hide.
    {
        Collect sink;
        StreamParser parser(sink);
        parser.setSecret(QStringLiteral("sk-fuzz-0123456789abcdef"));
        const std::size_t step = size ? 1 + data[0] % 61 : 1;
        for (std::size_t at = 0; at < size; at += step)
            parser.feed(reinterpret_cast<const char*>(data) + at, std::min(step, size - at));
    }

    // 2. A well-formed stream: chunking must not matter.
    FuzzedDataProvider in(data, size);
    const Built built = buildStream(in);
    if (parse(built.stream, {}) != built.tokens)
        fail("whole stream: tokens differ from those written");
    std::vector<std::size_t> bytes;
    for (std::size_t i = 1; i < built.stream.size(); ++i)
        bytes.push_back(i);
    if (parse(built.stream, bytes) != built.tokens)
        fail("1-byte chunks: tokens differ");
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    while (in.remaining_bytes() > 0 && at < built.stream.size()) {
        at += in.ConsumeIntegralInRange<std::size_t>(1, 96);
        cuts.push_back(at);
    }
    if (parse(built.stream, cuts) != built.tokens)
        fail("chosen chunks: tokens differ");

    // 3. The JSON reader on the input as repaired text.
    std::string text;
    rewrite::Utf8Repair repair;
    repair.feed(reinterpret_cast<const char*>(data), size, text);
    checkJson(text);

    // 4. Bytes against text, with a secret and an excerpt length the input chooses.
    if (size >= 3)
        checkBytesAgainstText(text, data[1] % 64, 1 + data[2] % 24, 1 + data[0] % 120);
    return 0;
}
