// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/HttpRequest.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <utility>

namespace testsupport {

// A loopback HTTP/1.1 server playing the rewrite endpoint from a script, on a thread of its
// own so that a test blocking its main thread never stalls it. Replies use chunked transfer
// encoding, one flushed HTTP chunk per script chunk, and close the connection at the end.
// GET requests whose path ends in "/version" get the version reply instead.
//
//     RewriteServer server;
//     QVERIFY(server.listen());
//     server.setScript(RewriteServer::tokenStream({"Hel", "lo"}, /*pauseMs*/ 20));
//     ... point the client at server.baseUrl() + "/v1" ...
//     QTRY_COMPARE(server.requestCount(), 1);
class RewriteServer {
public:
    struct Step {
        enum class Kind { Head, Chunk, Pause, Drop, Cut, Hang, Redirect, Raw };
        Kind kind = Kind::Chunk;
        int status = 200;
        QByteArray bytes; // Head: the content type; Chunk: the bytes; Redirect: the target
        int ms = 0;
    };

    // What to answer one request with. After the last step the body is terminated and the
    // connection closed; a chunk before any head sends a 200 event-stream head first.
    class Script {
    public:
        Script& head(int status = 200, const QByteArray& contentType = "text/event-stream");
        Script& chunk(const QByteArray& bytes);
        Script& pause(int ms);
        // Send half of an HTTP chunk and close the connection.
        Script& drop();
        // Close the connection right after the last whole chunk, without the terminating
        // empty chunk: the body is cut exactly between two chunks.
        Script& cut();
        Script& hang(); // send nothing more, keep the connection open
        // These bytes as they stand, in place of a head and chunks: a script of raw steps
        // sends nothing else, and closes the connection after its last step.
        Script& raw(const QByteArray& bytes);
        // The whole answer: a redirect with this status to this Location, with a short body.
        Script& redirect(int status, const QByteArray& location);
        QList<Step> steps;
    };

    using Request = HttpRequest;

    // One server-sent event carrying a chat-completion delta.
    static QByteArray tokenEvent(const QString& token);
    static QByteArray errorEvent(const QString& type, const QString& message);
    static QByteArray doneEvent() { return "data: [DONE]\n\n"; }
    static QByteArray errorObject(const QString& type, const QString& message);

    // Each token in a chunk of its own, pauseMs apart, then "[DONE]".
    static Script tokenStream(const QStringList& tokens, int pauseMs = 0);
    // The given chunks as they stand, pauseMs apart.
    static Script chunks(const QList<QByteArray>& chunks, int pauseMs = 0, int status = 200,
                         const QByteArray& contentType = "text/event-stream");
    // One JSON error object as the whole body.
    static Script wholeBodyError(const QString& type, const QString& message, int status = 401);
    static Script emptyOk();
    static Script htmlError(); // 500 with an HTML page
    // The tokens, then the connection closes mid-body, inside a chunk.
    static Script dropAfter(const QStringList& tokens);
    // The tokens, each a whole chunk, then the connection closes before the final chunk.
    static Script cutAfter(const QStringList& tokens);
    // The tokens, then silence for ms, then "[DONE]".
    static Script stallAfter(const QStringList& tokens, int ms);
    // Reads the request and never answers.
    static Script neverAnswer();

    RewriteServer();
    ~RewriteServer();
    RewriteServer(const RewriteServer&) = delete;
    RewriteServer& operator=(const RewriteServer&) = delete;

    // 127.0.0.1 on the given port; 0 lets the system pick one.
    bool listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT", without a trailing slash.
    QString baseUrl() const;

    // The answer to every rewrite request not served from the queue.
    void setScript(const Script& script);
    // Answers the next request (oldest first), before falling back to setScript's.
    void enqueueScript(const Script& script);
    // The JSON answer to GET .../version.
    void setVersionReply(const QByteArray& json, int status = 200);

    QList<Request> requests() const;
    int requestCount() const;

private:
    class Core;
    friend class Core;
    bool takeScript(Script* script);

    mutable QMutex m_mutex;
    Script m_script;
    QList<Script> m_queue;
    QByteArray m_versionJson;
    int m_versionStatus = 0;
    QList<Request> m_requests;

    QThread m_thread;
    Core* m_core = nullptr;
    quint16 m_port = 0;
};

// The text a rewrite request asked for: the content of its one message.
QString contentOf(const RewriteServer::Request& request);

} // namespace testsupport
