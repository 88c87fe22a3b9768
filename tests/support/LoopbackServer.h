// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tests' one HTTP/1.1 server on loopback: it plays Quorvel's rewrite and version
// endpoints for the app's tests and the OpenAI-compatible upstream for quorvel-server's, each
// answer from a script of steps (whole, streamed in pieces, trickled, stalled, held at a gate,
// cut mid-way). Qt Network only, so quorvel-server's tests use it without the app's libraries.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>
#include <utility>

namespace testsupport {

// One HTTP/1.1 request as the server received it.
struct HttpRequest {
    QByteArray method;
    QByteArray path; // the request target as sent, query string included
    QList<std::pair<QByteArray, QByteArray>> headers; // as sent
    QByteArray body;                                  // without its chunk framing

    bool hasHeader(const QByteArray& name) const; // case-insensitive name
    QByteArray header(const QByteArray& name) const;

    // The request at the start of input, once all of it (head, and a body by Content-Length
    // or in chunks) has arrived; nothing before that.
    static std::optional<HttpRequest> parse(const QByteArray& input);
};

// What the server answers one request with, step by step. After the last step a chunked
// body gets its last chunk and the connection is closed; a piece of body before any head
// sends a 200 event-stream head first.
class HttpScript {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    enum class Body { Chunked, UntilClose };

    struct Step {
        enum class Kind { Head, Chunk, Raw, Whole, Pause, Gate, Trickle, Drop, Cut, Hang };
        Kind kind = Kind::Chunk;
        int status = 200;
        Headers headers;           // Head, Whole
        Body body = Body::Chunked; // Head
        QByteArray bytes;          // Chunk, Raw, Trickle; Whole: the body; Gate: its name
        qsizetype times = 1;       // Chunk, Raw: sent this many times over
        int ms = 0;                // Pause; Trickle: between two bytes
    };

    // The head of a streamed body: in HTTP chunks, one a piece, or without framing, the body
    // then ending with the connection.
    HttpScript& head(int status = 200, const QByteArray& contentType = "text/event-stream",
                     Body body = Body::Chunked);
    // A piece of the body, sent and flushed as it stands (in a chunk of its own when chunked).
    HttpScript& chunk(const QByteArray& bytes);
    // These bytes as they stand, outside any framing: the script frames (or forms) the answer
    // itself from here on, and no last chunk is added at the end.
    HttpScript& raw(const QByteArray& bytes);
    // chunk() (or raw()) this many times over: a long body that is never held whole.
    HttpScript& repeat(const QByteArray& bytes, qsizetype times, bool raw = false);
    // A whole answer with a Content-Length.
    HttpScript& whole(int status, const QByteArray& body,
                      const QByteArray& contentType = "application/json",
                      const Headers& extra = {});
    // A redirect with this status to this Location, with a short text body.
    HttpScript& redirect(int status, const QByteArray& location);
    HttpScript& pause(int ms);
    // Waits until LoopbackServer::release(name); released once, it stays open.
    HttpScript& gate(const QByteArray& name);
    // One byte of these every intervalMs, over and over, without end.
    HttpScript& trickle(const QByteArray& bytes, int intervalMs);
    HttpScript& drop(); // half an HTTP chunk, then the connection closes
    // The connection closes here: after the last whole chunk, without the last chunk.
    HttpScript& cut();
    HttpScript& hang(); // nothing more; the connection stays open until the client leaves

    // A server-sent event with this data, a chat-completion chunk carrying this text, the
    // stream's end: as an OpenAI-compatible model streams its answer.
    HttpScript& event(const QByteArray& data) { return chunk("data: " + data + "\n\n"); }
    HttpScript& delta(const QString& content) { return chunk(deltaEvent(content)); }
    HttpScript& done() { return chunk(doneEvent()); }
    static QByteArray deltaEvent(const QString& content);
    static QByteArray deltaPayload(const QString& content); // the event's JSON alone
    static QByteArray doneEvent() { return "data: [DONE]\n\n"; }

    QList<Step> steps;

private:
    HttpScript& add(Step step);
};

// The server, on 127.0.0.1 and on a thread of its own, so that a test blocking its main thread
// (a modal alert, a wait on a process) never stalls it. One request a connection: a client
// that sends more on it sees it closed. A request is answered by the script routed to its
// path, else by the oldest queued script, else by the default one (404 "not found").
//
//     LoopbackServer server;
//     QVERIFY(server.listen());
//     server.route("/v1/version", HttpScript().whole(200, R"({"success":true})"));
//     server.setScript(HttpScript().head().delta("Hel").pause(20).delta("lo").done());
//     ... point the client at server.baseUrl() + "/v1" ...
//     QTRY_COMPARE(server.requestCount(), 1);
class LoopbackServer {
public:
    using Script = HttpScript;
    using Request = HttpRequest;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // On the given port; 0 lets the system pick one.
    bool listen(quint16 port = 0);
    // Speaking TLS with this certificate and private key (PEM files).
    bool listenTls(const QString& certificateFile, const QString& keyFile, quint16 port = 0);
    // Stops listening and drops open connections; the port is free afterwards.
    void close();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT", or "https://localhost:PORT" with TLS; no trailing slash.
    QString baseUrl() const;

    void setScript(const Script& script);
    void enqueueScript(const Script& script);
    // For every request to this path (the query string is not part of it).
    void route(const QByteArray& path, const Script& script);
    void release(const QByteArray& gate);

    QList<Request> requests() const;
    int requestCount() const;
    // Connections the client closed, or that failed, before their script had ended.
    int closedByPeer() const { return m_closedByPeer.load(); }
    int openConnections() const { return m_open.load(); }

private:
    class Core;
    friend class Core;
    Script scriptFor(const Request& request); // records the request too
    bool released(const QByteArray& gate) const;
    bool start(quint16 port, const QString& certificateFile, const QString& keyFile);

    mutable QMutex m_mutex;
    Script m_script;
    QList<Script> m_queue;
    QHash<QByteArray, Script> m_routes;
    QSet<QByteArray> m_released;
    QList<Request> m_requests;
    std::atomic<int> m_closedByPeer{0};
    std::atomic<int> m_open{0};

    QThread m_thread;
    Core* m_core = nullptr;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace testsupport
