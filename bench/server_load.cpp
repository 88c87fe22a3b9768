// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// quorvel-server under load in relay mode, on loopback: N concurrent streams of M deltas from
// a fast fake OpenAI-compatible upstream, read once straight from the upstream and once
// through quorvel-server. Every delta carries the time the upstream sent it, so the time it
// takes to reach the client is measured per delta; the difference between the two runs is
// the latency the server adds. The server's resident memory is sampled during the run.
//
//   bench_server_load --server PATH [--streams 64] [--tokens 2000] [--interval-us 1000]

#include "server_process.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string server;
    int streams = 64;
    int tokens = 2000;
    int intervalUs = 1000;
};

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// ---- the fake upstream: one thread per connection, deltas paced per stream ----

class Upstream {
public:
    Upstream(int tokens, int intervalUs)
        : m_tokens(tokens), m_interval(intervalUs), m_acceptor(m_io)
    {
        tcp::endpoint ep(net::ip::make_address("127.0.0.1"), 0);
        m_acceptor.open(ep.protocol());
        m_acceptor.set_option(net::socket_base::reuse_address(true));
        m_acceptor.bind(ep);
        m_acceptor.listen(256);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~Upstream()
    {
        m_stop = true;
        beast::error_code ec;
        // Wake the blocking accept with one last connection.
        tcp::socket poke(m_io);
        poke.connect(m_acceptor.local_endpoint(), ec);
        m_thread.join();
        for (auto& t : m_workers)
            t.join();
    }
    unsigned short port() const { return m_acceptor.local_endpoint().port(); }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            tcp::socket s(m_io);
            beast::error_code ec;
            m_acceptor.accept(s, ec);
            if (ec || m_stop)
                continue;
            m_workers.emplace_back([this, s = std::move(s)]() mutable { serve(std::move(s)); });
        }
    }
    void serve(tcp::socket s)
    {
        beast::error_code ec;
        s.set_option(tcp::no_delay(true), ec);
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        http::read(s, buffer, req, ec);
        if (ec)
            return;
        http::response<http::empty_body> head{http::status::ok, 11};
        head.set(http::field::content_type, "text/event-stream");
        head.chunked(true);
        http::response_serializer<http::empty_body> sr(head);
        http::write_header(s, sr, ec);
        const auto start = Clock::now();
        std::string event;
        for (int i = 0; i < m_tokens && !ec; ++i) {
            if (m_interval > 0)
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(std::int64_t(i) * m_interval));
            event = "data: "
                    "{\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":{"
                    "\"content\":\"" +
                    std::to_string(i) + ":" + std::to_string(nowNs()) +
                    " \"},\"finish_reason\":null}]}\n\n";
            net::write(s, http::make_chunk(net::buffer(event)), ec);
        }
        const std::string done = "data: [DONE]\n\n";
        net::write(s, http::make_chunk(net::buffer(done)), ec);
        net::write(s, http::make_chunk_last(), ec);
        s.shutdown(tcp::socket::shutdown_send, ec);
        char c;
        s.read_some(net::buffer(&c, 1), ec); // until the peer closes
    }

    int m_tokens;
    int m_interval;
    net::io_context m_io;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stop{false};
};

// ---- the clients ----

struct StreamResult {
    std::vector<long long> latenciesNs;
    int received = 0;
    bool reordered = false;
    bool complete = false;
    std::string error;
};

StreamResult runStream(unsigned short port, const std::string& target, int tokens)
{
    StreamResult r;
    r.latenciesNs.reserve(size_t(tokens));
    net::io_context io;
    tcp::socket s(io);
    beast::error_code ec;
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (ec) {
        r.error = "connect: " + ec.message();
        return r;
    }
    s.set_option(tcp::no_delay(true), ec);
    http::request<http::string_body> req{http::verb::post, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.set(http::field::authorization, "Bearer bench");
    req.body() = R"({"stream":true,"examples":["Short and plain."],"tone":"natural",)"
                 R"("messages":[{"role":"user","content":"Rewrite this in my voice:\n\nhello"}]})";
    req.prepare_payload();
    http::write(s, req, ec);
    if (ec) {
        r.error = "write: " + ec.message();
        return r;
    }
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    http::read_header(s, buffer, parser, ec);
    if (ec || parser.get().result_int() != 200) {
        r.error = "head: " + (ec ? ec.message() : std::to_string(parser.get().result_int()));
        return r;
    }
    std::string lines;
    char chunk[16384];
    int expected = 0;
    while (!parser.is_done()) {
        parser.get().body().data = chunk;
        parser.get().body().size = sizeof chunk;
        http::read_some(s, buffer, parser, ec);
        if (ec == http::error::need_buffer)
            ec = {};
        const long long arrived = nowNs();
        if (ec) {
            r.error = "body: " + ec.message();
            break;
        }
        lines.append(chunk, sizeof chunk - parser.get().body().size);
        std::size_t start = 0;
        for (std::size_t nl = lines.find('\n'); nl != std::string::npos;
             nl = lines.find('\n', start)) {
            const std::string_view line(lines.data() + start, nl - start);
            start = nl + 1;
            if (line == "data: [DONE]") {
                r.complete = r.received == tokens && !r.reordered;
                continue;
            }
            const auto at = line.find("\"content\":\"");
            if (line.substr(0, 6) != "data: " || at == std::string_view::npos)
                continue;
            const char* p = line.data() + at + 11;
            const int seq = std::atoi(p);
            const long long sent = std::atoll(std::strchr(p, ':') + 1);
            if (seq != expected)
                r.reordered = true;
            expected = seq + 1;
            ++r.received;
            r.latenciesNs.push_back(arrived - sent);
        }
        lines.erase(0, start);
    }
    return r;
}

struct RunResult {
    std::vector<long long> latenciesNs;
    int lost = 0;
    int reordered = 0;
    long long deltas = 0;
    double seconds = 0;
    std::string firstError;
};

RunResult runAll(unsigned short port, const std::string& target, const Options& o)
{
    std::vector<StreamResult> results(size_t(o.streams));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int i = 0; i < o.streams; ++i)
        threads.emplace_back([&, i] { results[size_t(i)] = runStream(port, target, o.tokens); });
    for (auto& t : threads)
        t.join();
    RunResult run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& r : results) {
        run.lost += r.complete ? 0 : 1;
        run.reordered += r.reordered ? 1 : 0;
        run.deltas += r.received;
        if (run.firstError.empty())
            run.firstError = r.error;
        run.latenciesNs.insert(run.latenciesNs.end(), r.latenciesNs.begin(), r.latenciesNs.end());
    }
    std::sort(run.latenciesNs.begin(), run.latenciesNs.end());
    return run;
}

// The latency at fraction p of the way through, in microseconds.
double percentileUs(const std::vector<long long>& latenciesNs, double p)
{
    return double(bench::percentile(latenciesNs, p)) / 1000.0;
}

// Starts quorvel-server relaying to the fake upstream.
bench::ServerProcess startServer(const Options& o, unsigned short upstreamPort)
{
    return bench::startServer(o.server, {"--upstream",
                                         "http://127.0.0.1:" + std::to_string(upstreamPort) + "/v1",
                                         "--model", "bench-model"});
}

long rssKb(pid_t pid)
{
    return bench::statusKiB(pid, "VmRSS");
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    bench::readOptions(argc, argv,
                       {{"--server", &o.server},
                        {"--streams", &o.streams},
                        {"--tokens", &o.tokens},
                        {"--interval-us", &o.intervalUs}});
    if (o.server.empty()) {
        std::fprintf(stderr, "usage: bench_server_load --server PATH [--streams N] [--tokens N] "
                             "[--interval-us N]\n");
        return 2;
    }

    Upstream upstream(o.tokens, o.intervalUs);
    std::printf("%d streams x %d deltas, upstream pace %d us per delta per stream\n", o.streams,
                o.tokens, o.intervalUs);

    const RunResult direct = runAll(upstream.port(), "/v1/chat/completions", o);

    const bench::ServerProcess server = startServer(o, upstream.port());
    if (!server.port) {
        std::fprintf(stderr, "could not start %s\n", o.server.c_str());
        return 1;
    }
    const pid_t pid = server.pid;
    const unsigned short port = server.port;
    const long idleKb = rssKb(pid);
    std::atomic<bool> sampling{true};
    std::atomic<long> peakKb{idleKb};
    std::thread sampler([&] {
        while (sampling) {
            peakKb = std::max(peakKb.load(), rssKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const RunResult relay = runAll(port, "/v1/chat/completions", o);
    sampling = false;
    sampler.join();
    bench::stopServer(server);

    auto report = [](const char* name, const RunResult& r) {
        std::printf(
            "%-8s %7lld deltas in %6.2f s = %9.0f deltas/s; latency per delta: median %8.1f us, "
            "p99 %8.1f us; streams lost %d, reordered %d%s%s\n",
            name, r.deltas, r.seconds, double(r.deltas) / r.seconds,
            percentileUs(r.latenciesNs, 0.5), percentileUs(r.latenciesNs, 0.99), r.lost,
            r.reordered, r.firstError.empty() ? "" : "; ", r.firstError.c_str());
    };
    report("direct", direct);
    report("relay", relay);
    const double addedMedian =
        percentileUs(relay.latenciesNs, 0.5) - percentileUs(direct.latenciesNs, 0.5);
    const double addedP99 =
        percentileUs(relay.latenciesNs, 0.99) - percentileUs(direct.latenciesNs, 0.99);
    std::printf(
        "added by quorvel-server: median %.1f us, p99 %.1f us (target: median <= 1000 us)\n",
        addedMedian, addedP99);
    std::printf(
        "quorvel-server resident memory: %.1f MB idle, %.1f MB peak under load (target <= 30 MB)\n",
        double(idleKb) / 1024.0, double(peakKb.load()) / 1024.0);
    const bool met = addedMedian <= 1000 && peakKb.load() <= 30 * 1024 && relay.lost == 0 &&
                     relay.reordered == 0;
    std::printf("targets %s\n", met ? "met" : "NOT met");
    // The figures were taken as long as every delta got through both ways.
    return direct.deltas > 0 && relay.deltas > 0 ? 0 : 1;
}
