// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RewriteServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport {

namespace {

// An event-stream head, then each token in a chunk of its own.
HttpScript headAndTokens(const QStringList& tokens)
{
    HttpScript s;
    s.head();
    for (const QString& t : tokens)
        s.delta(t);
    return s;
}

} // namespace

RewriteServer::RewriteServer()
{
    setScript(Script());
    route("/v1/version",
          Script().whole(404, R"({"success":false,"data":null,"error":"not found"})"));
}

QByteArray RewriteServer::errorObject(const QString& type, const QString& message)
{
    const QJsonObject error{{QStringLiteral("type"), type}, {QStringLiteral("message"), message}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}})
        .toJson(QJsonDocument::Compact);
}

QByteArray RewriteServer::errorEvent(const QString& type, const QString& message)
{
    return "data: " + errorObject(type, message) + "\n\n";
}

RewriteServer::Script RewriteServer::tokenStream(const QStringList& tokens, int pauseMs)
{
    Script s;
    s.head();
    for (const QString& t : tokens) {
        s.delta(t);
        if (pauseMs > 0)
            s.pause(pauseMs);
    }
    return s.done();
}

RewriteServer::Script RewriteServer::chunks(const QList<QByteArray>& chunks, int pauseMs,
                                            int status, const QByteArray& contentType)
{
    Script s;
    s.head(status, contentType);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (i > 0 && pauseMs > 0)
            s.pause(pauseMs);
        s.chunk(chunks[i]);
    }
    return s;
}

RewriteServer::Script RewriteServer::wholeBodyError(const QString& type, const QString& message,
                                                    int status)
{
    return chunks({errorObject(type, message)}, 0, status, "application/json");
}

RewriteServer::Script RewriteServer::emptyOk()
{
    return Script().head(200, "application/json");
}

RewriteServer::Script RewriteServer::htmlError()
{
    return chunks({"<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>\n"
                   "<body><h1>Internal Server Error</h1>\n<p>Try again later.</p></body></html>\n"},
                  0, 500, "text/html");
}

RewriteServer::Script RewriteServer::dropAfter(const QStringList& tokens)
{
    // Let the client take the tokens in before the connection goes.
    return headAndTokens(tokens).pause(50).drop();
}

RewriteServer::Script RewriteServer::cutAfter(const QStringList& tokens)
{
    // The client holds the last chunk whole before the connection goes.
    return headAndTokens(tokens).pause(50).cut();
}

RewriteServer::Script RewriteServer::stallAfter(const QStringList& tokens, int ms)
{
    return headAndTokens(tokens).pause(ms).done();
}

QStringList RewriteServer::rewritesSince(int before) const
{
    QStringList contents;
    const auto all = requests();
    for (qsizetype i = before; i < all.size(); ++i)
        if (all[i].path.endsWith("/chat/completions"))
            contents << contentOf(all[i]);
    return contents;
}

QString contentOf(const HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QLatin1String("messages"))
        .toArray()
        .at(0)
        .toObject()
        .value(QLatin1String("content"))
        .toString();
}

} // namespace testsupport
