// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/LoopbackServer.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// The loopback server playing Quorvel's rewrite endpoint: every request gets the script set
// (or queued) for it, an empty event stream by default; the version endpoint, GET
// /v1/version, answers 404 without taking a queued script.
//
//     RewriteServer server;
//     QVERIFY(server.listen());
//     server.setScript(RewriteServer::tokenStream({"Hel", "lo"}, /*pauseMs*/ 20));
//     ... point the client at server.baseUrl() + "/v1" ...
//     QTRY_COMPARE(server.requestCount(), 1);
class RewriteServer : public LoopbackServer {
public:
    RewriteServer();

    // One server-sent event carrying a chat-completion delta.
    static QByteArray tokenEvent(const QString& token) { return Script::deltaEvent(token); }
    static QByteArray errorEvent(const QString& type, const QString& message);
    static QByteArray doneEvent() { return Script::doneEvent(); }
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
    static Script neverAnswer() { return Script().hang(); }

    // What the rewrites from request `before` on asked for (the version check is no rewrite).
    QStringList rewritesSince(int before) const;
};

// The text a rewrite request asked for: the content of its one message.
QString contentOf(const HttpRequest& request);

} // namespace testsupport
