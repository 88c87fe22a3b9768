// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Bytes-to-tokens throughput of the reply parser on a realistic chat-completion stream, in
// chunks of 64 B, 1 KiB and 16 KiB, with and without its log lines (written to /dev/null),
// next to memchr over the same chunks as the floor; and the cost of a 16 MiB body against a
// 1 MiB one, for a token stream and for bodies without any "data: ". The product's whole road
// too: StreamDelegate (parser, secret scrubbing, log lines) with its standard output a file,
// and each token appended on the "main thread" side as the popup's model does.
//
// Extra arguments (before the Google Benchmark ones):
//   --stream-file=PATH   read the 16 MiB stream from PATH, writing it there first if absent
//                        (bench/compare_parser.sh hands the same file to the JavaScript peer)
//   --write-stream=PATH  only write the stream to PATH and exit
//   --parse-once=BODY    only parse BODY once in 1 KiB chunks and exit (stream1MiB, stream16MiB,
//                        json…, html…, text…, retain-text1MiB, retain-text16MiB): for counting
//                        the instructions of parseAll / retainAll under callgrind

#include "platform/MainQueue.h"
#include "rewrite/StreamDelegate.h"
#include "rewrite/StreamParser.h"
#include "util/Log.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using rewrite::StreamParser;

namespace {

constexpr std::size_t MiB = 1 << 20;

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }
};

// Tokens as a chat model streams them: word pieces with their leading blank, punctuation,
// line breaks and quotes (escaped in JSON), now and then a non-ASCII letter or an emoji.
const char* const pieces[] = {
    " the",      " a",      " to",     " and",    " of",      " in",       " is",      " that",
    " it",       " for",    " you",    " we",     " rewrite", " message",  " team",    " meeting",
    " quick",    " update", " thanks", " really", " think",   " should",   " could",   " would",
    "ing",       "ed",      "ly",      "s",       ".",        ",",         "!",        "?",
    ":",         "\\n",     "\\n\\n",  " \\\"",   "\\\"",     " café",     " naïve",   " —",
    " déjà",     " vu",     " 🙂",   " 👍",      " Tuesday", " tomorrow", " project", " draft",
    " honestly", " let",    "'s",      " I",      "'m",
};

std::string chatStream(std::size_t target, std::uint64_t seed)
{
    Rng rng;
    rng.s ^= seed;
    std::string out;
    out.reserve(target + 512);
    const std::string head =
        "data: {\"id\":\"chatcmpl-AbC123xYz9876543210\",\"object\":\"chat.completion.chunk\","
        "\"created\":1767225600,\"model\":\"gpt-4o-mini-2024-07-18\","
        "\"system_fingerprint\":\"fp_0ba0d124f1\",\"choices\":[{\"index\":0,\"delta\":{";
    const std::string tail = "},\"logprobs\":null,\"finish_reason\":null}]}\n\n";
    out += head + "\"role\":\"assistant\",\"content\":\"\"" + tail;
    const std::string end =
        "data: {\"id\":\"chatcmpl-AbC123xYz9876543210\",\"object\":\"chat.completion.chunk\","
        "\"created\":1767225600,\"model\":\"gpt-4o-mini-2024-07-18\","
        "\"system_fingerprint\":\"fp_0ba0d124f1\",\"choices\":[{\"index\":0,\"delta\":{},"
        "\"logprobs\":null,\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";
    while (out.size() + end.size() < target) {
        out += head;
        out += "\"content\":\"";
        out += pieces[rng.below(sizeof pieces / sizeof *pieces)];
        out += '"';
        out += tail;
    }
    out += end;
    return out;
}

// One JSON error object whose padding makes up the size: no line feed, no "data: ".
std::string jsonBody(std::size_t target)
{
    std::string out = "{\"error\":{\"type\":\"invalid_request_error\",\"message\":\"Invalid API "
                      "key\"},\"detail\":[";
    for (int i = 0; out.size() + 64 < target; ++i)
        out += "{\"i\":" + std::to_string(i) + ",\"s\":\"lorem {ipsum} dolor \\\"sit\\\" amet\"},";
    out += "{}]}";
    return out;
}

// An HTML error page: many short lines, none of them data.
std::string htmlBody(std::size_t target)
{
    std::string out = "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head><body>\n";
    while (out.size() + 64 < target)
        out += "<p class=\"m\">Lorem ipsum {dolor} sit amet, consectetur elit.</p>\n";
    out += "</body></html>\n";
    return out;
}

// Plain text that never ends a line: everything stays in the buffer.
std::string unbrokenText(std::size_t target)
{
    std::string out;
    while (out.size() < target)
        out += "lorem ipsum dolor {sit} amet ";
    return out;
}

struct CountingSink final : StreamParser::Sink {
    std::size_t tokens = 0;
    std::size_t units = 0;
    std::size_t errors = 0;
    void token(const QString& t) override
    {
        ++tokens;
        units += std::size_t(t.size());
    }
    void streamError(const QString&, const QString&) override { ++errors; }
    void wholeBodyError(const QString&, const QString&) override { ++errors; }
};

__attribute__((noinline)) CountingSink parseAll(const std::string& bytes, std::size_t chunk,
                                                StreamParser::Logging logging)
{
    CountingSink sink;
    StreamParser parser(sink, logging);
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        parser.feed(bytes.data() + at, std::min(chunk, bytes.size() - at));
    return sink;
}

// Log lines go to standard output; while a logged run is measured it points at /dev/null.
class StdoutToNull {
public:
    StdoutToNull()
    {
        std::cout.flush();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~StdoutToNull()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// Standard output into a file, as when Quorvel runs under a service manager that logs it.
class StdoutToFile {
public:
    StdoutToFile()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const std::string path =
            QDir::temp()
                .filePath(QStringLiteral("quorvel-bench-log-%1").arg(::getpid()))
                .toStdString();
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::unlink(path.c_str());
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
    }
    ~StdoutToFile()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved;
};

// The main thread's side, run after each chunk: what the transport thread posted.
class BatchQueue final : public platform::MainQueue {
public:
    void async(std::function<void()> fn) override { m_pending.push_back(std::move(fn)); }
    void after(double, std::function<void()> fn) override { async(std::move(fn)); }
    void sleep(double) override {}
    void drain()
    {
        for (auto& fn : m_pending)
            fn();
        m_pending.clear();
    }

private:
    std::vector<std::function<void()>> m_pending;
};

void roadRun(benchmark::State& state, const std::string* bytes, std::size_t expectedTokens)
{
    const auto chunk = std::size_t(state.range(0));
    StdoutToFile logged;
    std::size_t tokens = 0;
    for (auto _ : state) {
        BatchQueue queue;
        QString result;
        tokens = 0;
        rewrite::StreamDelegate delegate(
            queue,
            [&](const QString& t) {
                result += t;
                ++tokens;
            },
            [] {}, [](const QString&) {}, QStringLiteral("sk-bench-secret-token"));
        delegate.didReceiveResponse(200);
        for (std::size_t at = 0; at < bytes->size(); at += chunk) {
            delegate.didReceiveData(QByteArray::fromRawData(
                bytes->data() + at, qsizetype(std::min(chunk, bytes->size() - at))));
            queue.drain();
        }
        delegate.didComplete(std::nullopt);
        queue.drain();
        benchmark::DoNotOptimize(result.size());
    }
    if (tokens != expectedTokens)
        state.SkipWithError("the road's tokens differ from a whole-stream parse");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->size()));
}

void parserRun(benchmark::State& state, const std::string* bytes, std::size_t expectedTokens,
               std::size_t expectedErrors, StreamParser::Logging logging)
{
    const auto chunk = std::size_t(state.range(0));
    std::optional<StdoutToNull> quiet;
    if (logging == StreamParser::Logging::On)
        quiet.emplace();
    CountingSink last;
    for (auto _ : state) {
        last = parseAll(*bytes, chunk, logging);
        benchmark::DoNotOptimize(last.units);
    }
    quiet.reset();
    if (last.tokens != expectedTokens || last.errors != expectedErrors)
        state.SkipWithError("the parser's result differs from a whole-stream parse");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->size()));
    state.counters["tokens"] = double(last.tokens);
}

void memchrRun(benchmark::State& state, const std::string* bytes)
{
    const auto chunk = std::size_t(state.range(0));
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (std::size_t at = 0; at < bytes->size(); at += chunk) {
            const char* p = bytes->data() + at;
            const char* end = p + std::min(chunk, bytes->size() - at);
            while (p < end) {
                const void* hit = std::memchr(p, '\n', std::size_t(end - p));
                if (!hit)
                    break;
                ++lines;
                p = static_cast<const char*>(hit) + 1;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->size()));
    state.counters["lines"] = double(lines);
}

// The least any parser that keeps an unfinished line can do: append each chunk to a growing
// buffer and look for a line feed in it. The floor for the size comparison of bodies.
__attribute__((noinline)) std::size_t retainAll(const std::string& bytes, std::size_t chunk)
{
    rewrite::ByteBuffer kept;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        const std::size_t old = kept.size();
        kept.append(bytes.data() + at, n);
        if (std::memchr(kept.data() + old, '\n', n))
            ++lines;
    }
    benchmark::DoNotOptimize(kept.data());
    return lines;
}

void retainRun(benchmark::State& state, const std::string* bytes)
{
    const auto chunk = std::size_t(state.range(0));
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = retainAll(*bytes, chunk);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes->size()));
}

// One body of the size comparison, by name; empty if there is none by that name.
std::string sizeBody(const std::string& name)
{
    const std::size_t size = name.find("16MiB") != std::string::npos ? 16 * MiB : 1 * MiB;
    if (name.rfind("stream", 0) == 0)
        return chatStream(size, size == MiB ? 2 : 1);
    if (name.rfind("json", 0) == 0)
        return jsonBody(size);
    if (name.rfind("html", 0) == 0)
        return htmlBody(size);
    if (name.rfind("text", 0) == 0 || name.rfind("retain-text", 0) == 0)
        return unbrokenText(size);
    return {};
}

std::string readOrWrite(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string bytes = chatStream(16 * MiB, 1);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    std::string streamFile;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--stream-file=", 0) == 0) {
            streamFile = a.substr(14);
        } else if (a.rfind("--parse-once=", 0) == 0) {
            const std::string name = a.substr(13);
            const std::string bytes = sizeBody(name);
            if (bytes.empty()) {
                std::fprintf(stderr, "no body named %s\n", name.c_str());
                return 2;
            }
            if (name.rfind("retain-", 0) == 0)
                std::printf("%zu lines\n", retainAll(bytes, 1024));
            else
                std::printf("%zu tokens\n",
                            parseAll(bytes, 1024, StreamParser::Logging::Off).tokens);
            return 0;
        } else if (a.rfind("--write-stream=", 0) == 0) {
            const std::string bytes = chatStream(16 * MiB, 1);
            std::ofstream(a.substr(15), std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
            return 0;
        } else {
            rest.push_back(argv[i]);
        }
    }

    static const std::string stream16 =
        streamFile.empty() ? chatStream(16 * MiB, 1) : readOrWrite(streamFile);
    static const std::string stream1 = chatStream(1 * MiB, 2);
    static const std::string json16 = jsonBody(16 * MiB), json1 = jsonBody(1 * MiB);
    static const std::string html16 = htmlBody(16 * MiB), html1 = htmlBody(1 * MiB);
    static const std::string text16 = unbrokenText(16 * MiB), text1 = unbrokenText(1 * MiB);

    const CountingSink reference = parseAll(stream16, stream16.size(), StreamParser::Logging::Off);

    for (auto logging : {StreamParser::Logging::Off, StreamParser::Logging::On}) {
        const char* name = logging == StreamParser::Logging::Off ? "parser/stream16MiB"
                                                                 : "parserLogged/stream16MiB";
        benchmark::RegisterBenchmark(name, parserRun, &stream16, reference.tokens, std::size_t(0),
                                     logging)
            ->Arg(64)
            ->Arg(1024)
            ->Arg(16384)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("road/stream16MiB", roadRun, &stream16, reference.tokens)
        ->Arg(64)
        ->Arg(1024)
        ->Arg(16384)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("memchr/stream16MiB", memchrRun, &stream16)
        ->Arg(64)
        ->Arg(1024)
        ->Arg(16384)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    // Size scaling, in 1 KiB chunks: a parser that rescans its buffer per chunk shows here.
    struct Body {
        const char* name;
        const std::string* bytes;
        std::size_t errors;
    };
    const Body bodies[] = {
        {"size/stream1MiB", &stream1, 0}, {"size/stream16MiB", &stream16, 0},
        {"size/json1MiB", &json1, 1},     {"size/json16MiB", &json16, 1},
        {"size/html1MiB", &html1, 0},     {"size/html16MiB", &html16, 0},
        {"size/text1MiB", &text1, 0},     {"size/text16MiB", &text16, 0},
    };
    for (const Body& b : bodies) {
        const CountingSink ref = parseAll(*b.bytes, b.bytes->size(), StreamParser::Logging::Off);
        if (ref.errors != b.errors) {
            std::fprintf(stderr, "%s: expected %zu errors, got %zu\n", b.name, b.errors,
                         ref.errors);
            return 1;
        }
        benchmark::RegisterBenchmark(b.name, parserRun, b.bytes, ref.tokens, ref.errors,
                                     StreamParser::Logging::Off)
            ->Arg(1024)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    benchmark::RegisterBenchmark("size/retain-text1MiB", retainRun, &text1)
        ->Arg(1024)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("size/retain-text16MiB", retainRun, &text16)
        ->Arg(1024)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
