// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

// An OpenAI-compatible chat-completion server on loopback that answers from a script, for
// quorvel-server's relay. Each connection is served on a thread of its own, so a test can
// hold a delta back (a gate) while checking what has already arrived downstream, and can
// see when quorvel-server closes the connection.
class FakeUpstream {
public:
    struct Step {
        enum class Kind { Head, Chunk, Raw, Gate, Pause, Drop, Hang, Whole };
        Kind kind = Kind::Chunk;
        int status = 200;
        std::string contentType;
        std::string bytes;
        std::string gate;
        int ms = 0;
        std::size_t times = 1; // Chunk and Raw: the bytes are sent this many times
    };

    class Script {
    public:
        Script& head(int status = 200, std::string contentType = "text/event-stream");
        Script& chunk(std::string bytes); // one HTTP chunk, sent and flushed as it stands
        // The bytes as they stand, outside any chunk framing (for framing of the test's own).
        Script& raw(std::string bytes);
        // The bytes `times` times over, each time as one HTTP chunk or (raw) as they stand:
        // a long body without holding it whole.
        Script& repeat(std::string bytes, std::size_t times, bool raw = false);
        Script& event(const std::string& payload) { return chunk("data: " + payload + "\n\n"); }
        Script& delta(const std::string& content); // a chat-completion chunk carrying content
        Script& done() { return event("[DONE]"); }
        Script& gate(std::string name); // waits until release(name)
        Script& pause(int ms);
        Script& drop(); // half a chunk, then the connection is cut
        Script& hang(); // nothing more, the connection kept open
        // A whole, non-chunked answer.
        Script& whole(int status, std::string body, std::string contentType = "application/json");
        std::vector<Step> steps;
    };

    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    FakeUpstream();
    ~FakeUpstream();
    FakeUpstream(const FakeUpstream&) = delete;
    FakeUpstream& operator=(const FakeUpstream&) = delete;

    // With a certificate and key (PEM files) it speaks TLS.
    bool listen(const std::string& certFile = {}, const std::string& keyFile = {});
    std::uint16_t port() const { return m_port; }
    std::string baseUrl() const; // http://127.0.0.1:PORT/v1, or https://localhost:PORT/v1

    void setScript(Script script);
    void release(const std::string& gate);

    std::vector<Request> requests() const;
    // Connections on which the other side (quorvel-server) went away before the script ended.
    // After a write that failed, the script stops.
    int closedByPeer() const { return m_closedByPeer.load(); }
    int openConnections() const { return m_open.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    template <class Stream> void exchange(Stream& stream, int fd);
    bool waitStep(int fd, const Step& step); // false when the peer went away or stopping

    std::shared_ptr<void> m_tls; // the server's TLS context, when it speaks TLS
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_closedByPeer{0};
    std::atomic<int> m_open{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Script m_script;
    std::set<std::string> m_released;
    std::vector<Request> m_requests;
};

} // namespace servertest
