// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// quorvel-server as a hostile local program meets it, on loopback:
//  - connection set-up (connect, GET /v1/version with Connection: close, read to the close),
//    sequentially, with the machine's TCP table as it is and grown to --rows rows by child
//    processes holding connections; then such requests per second from 8 threads, without
//    and with tokens (the owner check runs only without);
//  - the server's CPU time for one relayed rewrite (the median of five) whose upstream sends
//    a comment line of 0, 1, 2 and 4 MiB (under the line bound: the splitter's cost), and data
//    lines of 10 and 100 MiB (cut at the bound);
//  - the server's peak resident set (VmHWM) after trailer fields of 64 KiB and 1 MiB and a
//    64 MiB chunk extension, from a client and from the upstream, each on a fresh server;
//  - demo rewrites per second for each tone, from 4 threads, with tokens.
//
//   bench_server_hostile --server PATH [--rows 19000] [--connections 2000]
//                        [--only setup|lines|memory|demo]

#include "server_process.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using bench::startServer;
using bench::stopServer;
using Server = bench::ServerProcess;

namespace {

struct Options {
    std::string server;
    int rows = 19000;
    int connections = 2000;
    std::string only; // one section, or all
    bool runs(const char* section) const { return only.empty() || only == section; }
};

// CPU time of all the process's threads so far, in ns.
long long cpuNs(pid_t pid)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream stat(dir + "/" + e->d_name + "/schedstat");
            long long ns = 0;
            if (stat >> ns)
                total += ns;
        }
        closedir(d);
    }
    return total;
}

// ---- a client's exchanges ----

int connectTo(unsigned short port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval patience{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the request (with `repeat` times `filler` before `tail`) and reads to the close;
// returns what came back.
std::string roundTrip(unsigned short port, const std::string& head, const std::string& filler = {},
                      int repeat = 0, const std::string& tail = {})
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    auto sendAll = [fd](const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    };
    bool going = sendAll(head);
    for (int i = 0; i < repeat && going; ++i)
        going = sendAll(filler);
    if (going)
        sendAll(tail);
    // No half close: the server takes a client that ends its side for one that has gone.
    std::string answer;
    char buf[16384];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
        answer.append(buf, std::size_t(n));
    close(fd);
    return answer;
}

const std::string versionRequest =
    "GET /v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

std::string rewriteRequest(const std::string& tone, const std::string& text)
{
    const std::string body = R"({"stream":true,"examples":["Short and plain."],"tone":")" + tone +
                             R"(","messages":[{"role":"user","content":"Rewrite this in my )"
                             R"(voice:\n\n)" +
                             text + R"("}]})";
    return "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
           "application/json\r\nAuthorization: Bearer bench\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// `count` sequential version requests, each on a new connection; their times in ms.
std::vector<double> setUpTimes(unsigned short port, int count)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        const std::string answer = roundTrip(port, versionRequest);
        if (answer.rfind("HTTP/1.1 200", 0) != 0)
            continue;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

// Requests per second over `seconds` from `threads` threads, each request on its own
// connection; 0 when any failed.
double perSecond(unsigned short port, const std::string& request, int threads, double seconds)
{
    std::atomic<long> done{0};
    std::atomic<bool> failed{false};
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            while (Clock::now() < until) {
                if (roundTrip(port, request).rfind("HTTP/1.1 200", 0) != 0)
                    failed = true;
                else
                    ++done;
            }
        });
    for (auto& t : pool)
        t.join();
    return failed ? 0 : double(done) / seconds;
}

// ---- rows in the TCP table ----

int tcpRows()
{
    int rows = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line))
            ++rows;
    }
    return rows;
}

// Child processes that each hold loopback connections (two rows each) until `hold` closes.
struct Crowd {
    std::vector<pid_t> children;
    int hold = -1;
};

Crowd growTable(int rows)
{
    Crowd crowd;
    int hold[2];
    if (pipe(hold) != 0)
        return crowd;
    crowd.hold = hold[1];
    int pairs = rows / 2;
    while (pairs > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const int here =
            std::min<int>(pairs, int(std::min<rlim_t>(limit.rlim_max, 1 << 20) / 2) - 32);
        if (here <= 0)
            break;
        int ready[2];
        if (pipe(ready) != 0)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            // Only system calls from here: the parent has threads.
            close(hold[1]);
            close(ready[0]);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            const int listener = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof at;
            if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
                listen(listener, 4096) != 0 ||
                getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0)
                _exit(1);
            for (int i = 0; i < here; ++i) {
                const int c = socket(AF_INET, SOCK_STREAM, 0);
                if (c < 0 || connect(c, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
                    accept(listener, nullptr, nullptr) < 0)
                    _exit(1);
            }
            const char c = 1;
            if (write(ready[1], &c, 1) != 1)
                _exit(1);
            char x;
            while (read(hold[0], &x, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        char c;
        const bool ok = pid > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        if (pid > 0)
            crowd.children.push_back(pid);
        if (!ok)
            break;
        pairs -= here;
    }
    close(hold[0]);
    return crowd;
}

void dismiss(Crowd& crowd)
{
    close(crowd.hold);
    for (pid_t pid : crowd.children)
        waitpid(pid, nullptr, 0);
    crowd.children.clear();
}

// ---- a hostile upstream ----

// What the upstream sends after its head, for every connection until changed: bytes as they
// stand (the chunk framing is the caller's), the filler `times` times over, the last chunk.
struct Reply {
    std::string before;
    std::string filler;
    std::size_t times = 0;
    std::string after;
    bool lastChunk = true;
};

class Upstream {
public:
    Upstream() : m_acceptor(m_io)
    {
        tcp::endpoint ep(net::ip::make_address("127.0.0.1"), 0);
        m_acceptor.open(ep.protocol());
        m_acceptor.set_option(net::socket_base::reuse_address(true));
        m_acceptor.bind(ep);
        m_acceptor.listen(64);
        m_thread = std::thread([this] {
            for (;;) {
                tcp::socket s(m_io);
                beast::error_code ec;
                m_acceptor.accept(s, ec);
                if (ec || m_stop)
                    return;
                std::thread([this, s = std::move(s)]() mutable { serve(std::move(s)); }).detach();
            }
        });
    }
    ~Upstream()
    {
        m_stop = true;
        beast::error_code ec;
        tcp::socket poke(m_io);
        poke.connect(m_acceptor.local_endpoint(), ec);
        m_thread.join();
    }
    unsigned short port() const { return m_acceptor.local_endpoint().port(); }
    void set(Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(reply);
    }

private:
    void serve(tcp::socket s)
    {
        Reply reply;
        {
            std::lock_guard lock(m_mutex);
            reply = m_reply;
        }
        beast::error_code ec;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(s, buffer, request, ec);
        if (ec)
            return;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        net::write(s, net::buffer(head), ec);
        if (!ec)
            net::write(s, net::buffer(reply.before), ec);
        for (std::size_t i = 0; i < reply.times && !ec; ++i)
            net::write(s, net::buffer(reply.filler), ec);
        if (!ec)
            net::write(s, net::buffer(reply.after), ec);
        if (!ec && reply.lastChunk)
            net::write(s, http::make_chunk_last(), ec);
        s.shutdown(tcp::socket::shutdown_send, ec);
        char c;
        s.read_some(net::buffer(&c, 1), ec);
    }

    net::io_context m_io;
    tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    Reply m_reply;
};

// One chunk of the framing: "size\r\nbytes\r\n".
std::string chunk(const std::string& bytes)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

const std::string firstDelta = chunk(
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"first\"},\"finish_reason\":null}]}"
    "\n\n");

} // namespace

int main(int argc, char** argv)
{
    Options o;
    bench::readOptions(argc, argv,
                       {{"--server", &o.server},
                        {"--rows", &o.rows},
                        {"--connections", &o.connections},
                        {"--only", &o.only}});
    if (o.server.empty()) {
        std::fprintf(stderr, "usage: bench_server_hostile --server PATH [--rows N] "
                             "[--connections N] [--only setup|lines|memory|demo]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool measured = true;

    // ---- connection set-up ----
    if (o.runs("setup")) {
        Server demo = startServer(o.server, {"--demo-delay", "0"});
        if (!demo.port)
            return 1;
        const auto quiet = setUpTimes(demo.port, o.connections);
        const int rowsBefore = tcpRows();
        Crowd crowd = growTable(o.rows);
        const int rows = tcpRows();
        const auto crowded = setUpTimes(demo.port, o.connections);
        std::printf("connection set-up, %d connections one after another (no tokens: the owner "
                    "check runs):\n",
                    o.connections);
        std::printf("  %6d rows in the TCP table: median %.3f ms, p99 %.3f ms\n", rowsBefore,
                    bench::percentile(quiet, 0.5), bench::percentile(quiet, 0.99));
        std::printf("  %6d rows in the TCP table: median %.3f ms, p99 %.3f ms (target: median "
                    "<= 1 ms: %s)\n",
                    rows, bench::percentile(crowded, 0.5), bench::percentile(crowded, 0.99),
                    bench::percentile(crowded, 0.5) <= 1.0 ? "met" : "NOT met");
        const double without = perSecond(demo.port, versionRequest, 8, 2.0);
        stopServer(demo);
        Server tokens =
            startServer(o.server, {"--demo-delay", "0"}, {"QUORVEL_SERVER_TOKENS=bench-token"});
        const double with = perSecond(tokens.port, versionRequest, 8, 2.0);
        stopServer(tokens);
        dismiss(crowd);
        std::printf("  requests with Connection: close, 8 threads, %d rows: %.0f/s without "
                    "tokens, %.0f/s with tokens\n",
                    rows, without, with);
        measured = measured && !quiet.empty() && !crowded.empty() && without > 0 && with > 0;
    }

    // ---- long upstream lines ----
    Upstream upstream;
    const std::string upstreamUrl = "http://127.0.0.1:" + std::to_string(upstream.port()) + "/v1";
    const std::vector<std::string> relayArgs{"--upstream", upstreamUrl, "--model", "bench"};
    if (o.runs("lines")) {
        Server relay = startServer(o.server, relayArgs);
        std::printf("the server's CPU time for one rewrite whose upstream sends:\n");
        const std::string block(64 * 1024, 'x');
        struct Case {
            const char* what;
            int mebibytes;
            bool comment;
        };
        for (const Case c :
             {Case{"a comment line of", 0, true}, Case{"a comment line of", 1, true},
              Case{"a comment line of", 2, true}, Case{"a comment line of", 4, true},
              Case{"a data line of", 10, false}, Case{"a data line of", 100, false}}) {
            Reply reply;
            reply.before = firstDelta + chunk(c.comment ? ": " : "data: ");
            reply.filler = chunk(block);
            reply.times = std::size_t(c.mebibytes) * 16 - (c.comment && c.mebibytes == 4 ? 1 : 0);
            reply.after = c.comment ? chunk("\n\ndata: [DONE]\n\n") : "";
            upstream.set(reply);
            // The median of five, each a rewrite of its own.
            std::vector<double> ms;
            bool cut = false;
            for (int i = 0; i < 5; ++i) {
                const long long before = cpuNs(relay.pid);
                const std::string answer = roundTrip(relay.port, rewriteRequest("natural", "x"));
                ms.push_back(double(cpuNs(relay.pid) - before) / 1e6);
                cut = answer.find("a line longer than 4 MiB") != std::string::npos;
                measured = measured && answer.find("first") != std::string::npos;
            }
            std::printf("  %s %3d MiB: %7.1f ms%s\n", c.what, c.mebibytes,
                        bench::percentile(ms, 0.5), cut ? " (cut at 4 MiB, worded error)" : "");
        }
        stopServer(relay);
    }

    // ---- peak memory ----
    if (o.runs("memory")) {
        std::printf("the server's peak resident set (VmHWM), a fresh server each time:\n");
        const std::string head = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/json\r\nAuthorization: Bearer x\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        const std::string kib(1024, 'a');
        const std::string block(64 * 1024, 'a');
        struct Case {
            const char* what;
            std::string before;
            const std::string* filler;
            int times;
            std::string after;
        };
        const std::vector<Case> cases{
            {"a 64 KiB trailer field", "1\r\n{\r\n0\r\nX-Padding: ", &kib, 64, "\r\n\r\n"},
            {"a 1 MiB trailer field", "1\r\n{\r\n0\r\nX-Padding: ", &kib, 1024, "\r\n\r\n"},
            {"a 64 MiB chunk extension", "1;padding=", &block, 1024, "\r\n{\r\n0\r\n\r\n"},
        };
        for (const Case& c : cases) {
            Server demo = startServer(o.server, {"--demo-delay", "0"});
            roundTrip(demo.port, rewriteRequest("natural", "warm up"));
            const long rest = bench::statusKiB(demo.pid, "VmHWM");
            const std::string answer =
                roundTrip(demo.port, head + c.before, *c.filler, c.times, c.after);
            const long peak = bench::statusKiB(demo.pid, "VmHWM");
            std::printf("  from a client, %-26s %5.1f MB at rest, %5.1f MB after (%s)\n", c.what,
                        double(rest) / 1024, double(peak) / 1024,
                        answer.empty() ? "closed" : answer.substr(0, 12).c_str());
            stopServer(demo);
        }
        const std::vector<Case> upstreamCases{
            {"a 64 KiB trailer field", "0\r\nX-Padding: ", &kib, 64, "\r\n\r\n"},
            {"a 1 MiB trailer field", "0\r\nX-Padding: ", &kib, 1024, "\r\n\r\n"},
            {"a 64 MiB chunk extension", "1;padding=", &block, 1024, "\r\nx\r\n0\r\n\r\n"},
        };
        for (const Case& c : upstreamCases) {
            Server relay = startServer(o.server, relayArgs);
            Reply reply;
            reply.before = firstDelta + chunk("data: [DONE]\n\n");
            upstream.set(reply);
            roundTrip(relay.port, rewriteRequest("natural", "warm up"));
            const long rest = bench::statusKiB(relay.pid, "VmHWM");
            reply.before = firstDelta + c.before;
            reply.filler = *c.filler;
            reply.times = std::size_t(c.times);
            reply.after = c.after;
            reply.lastChunk = false;
            upstream.set(reply);
            const std::string answer = roundTrip(relay.port, rewriteRequest("natural", "x"));
            const long peak = bench::statusKiB(relay.pid, "VmHWM");
            std::printf("  from the upstream, %-22s %5.1f MB at rest, %5.1f MB after (%s)\n",
                        c.what, double(rest) / 1024, double(peak) / 1024,
                        answer.find("trailer fields larger") != std::string::npos ? "worded error"
                                                                                  : "no error?");
            stopServer(relay);
        }
    }

    // ---- demo rewrites by tone ----
    if (o.runs("demo")) {
        // With tokens: no owner check, whose cost grows with the TCP table these connections
        // fill with their time-wait rows.
        Server demo = startServer(o.server, {"--demo-delay", "0"}, {"QUORVEL_SERVER_TOKENS=bench"});
        const std::string text =
            "hello team, i do not think we can ship this, it is really not ready and we are "
            "basically out of time. thank you for your assistance, regards";
        std::printf("demo rewrites per second, 4 threads, tokens, a %zu-character text:\n",
                    text.size());
        for (const char* tone : {"natural", "casual", "professional", "punchy", "warm"}) {
            const double rate = perSecond(demo.port, rewriteRequest(tone, text), 4, 2.0);
            std::printf("  %-12s %7.0f/s\n", tone, rate);
            measured = measured && rate > 0;
        }
        stopServer(demo);
    }
    return measured ? 0 : 1;
}
