// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RewriteServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

// ---- scripts ----

RewriteServer::Script& RewriteServer::Script::head(int status, const QByteArray& contentType)
{
    Step s;
    s.kind = Step::Kind::Head;
    s.status = status;
    s.bytes = contentType;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::chunk(const QByteArray& bytes)
{
    Step s;
    s.kind = Step::Kind::Chunk;
    s.bytes = bytes;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::pause(int ms)
{
    Step s;
    s.kind = Step::Kind::Pause;
    s.ms = ms;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::drop()
{
    Step s;
    s.kind = Step::Kind::Drop;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::cut()
{
    Step s;
    s.kind = Step::Kind::Cut;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::redirect(int status, const QByteArray& location)
{
    Step s;
    s.kind = Step::Kind::Redirect;
    s.status = status;
    s.bytes = location;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::raw(const QByteArray& bytes)
{
    Step s;
    s.kind = Step::Kind::Raw;
    s.bytes = bytes;
    steps.append(s);
    return *this;
}

RewriteServer::Script& RewriteServer::Script::hang()
{
    Step s;
    s.kind = Step::Kind::Hang;
    steps.append(s);
    return *this;
}

QByteArray RewriteServer::tokenEvent(const QString& token)
{
    static int serial = 0;
    const QJsonObject delta{{QStringLiteral("content"), token}};
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("delta"), delta},
                             {QStringLiteral("finish_reason"), QJsonValue::Null}};
    const QJsonObject event{{QStringLiteral("id"), QStringLiteral("chatcmpl-test%1").arg(++serial)},
                            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                            {QStringLiteral("created"), 1767225600},
                            {QStringLiteral("model"), QStringLiteral("test-model")},
                            {QStringLiteral("choices"), QJsonArray{choice}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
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
        s.chunk(tokenEvent(t));
        if (pauseMs > 0)
            s.pause(pauseMs);
    }
    s.chunk(doneEvent());
    return s;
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
    Script s;
    s.head();
    for (const QString& t : tokens)
        s.chunk(tokenEvent(t));
    // Let the client take the tokens in before the connection goes.
    s.pause(50);
    s.drop();
    return s;
}

RewriteServer::Script RewriteServer::cutAfter(const QStringList& tokens)
{
    Script s;
    s.head();
    for (const QString& t : tokens)
        s.chunk(tokenEvent(t));
    // The client holds the last chunk whole before the connection goes.
    s.pause(50);
    s.cut();
    return s;
}

RewriteServer::Script RewriteServer::stallAfter(const QStringList& tokens, int ms)
{
    Script s;
    s.head();
    for (const QString& t : tokens)
        s.chunk(tokenEvent(t));
    s.pause(ms);
    s.chunk(doneEvent());
    return s;
}

RewriteServer::Script RewriteServer::neverAnswer()
{
    return Script().hang();
}

// ---- the server thread ----

class RewriteServer::Core final : public QObject {
public:
    explicit Core(RewriteServer* owner) : m_owner(owner) {}

    quint16 listen(quint16 port)
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
        return m_server->serverPort();
    }

    void shutdown()
    {
        if (m_server)
            m_server->close();
        const auto sockets = findChildren<QTcpSocket*>();
        for (QTcpSocket* s : sockets)
            s->abort();
    }

private:
    struct Connection {
        QByteArray input;
        bool answered = false;
        bool headSent = false;
        bool raw = false;
        Script script;
        qsizetype next = 0;
    };

    void accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        auto* conn = new Connection;
        connect(socket, &QObject::destroyed, this, [conn] { delete conn; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, conn] {
            const QByteArray input = socket->readAll();
            // One request per connection: a client that sends another on a connection left
            // open sees it closed, as an idle keep-alive would be, and goes to a new one.
            if (conn->answered) {
                socket->disconnectFromHost();
                return;
            }
            conn->input += input;
            tryRequest(socket, conn);
        });
    }

    void tryRequest(QTcpSocket* socket, Connection* conn)
    {
        const std::optional<Request> parsed = Request::parse(conn->input);
        if (!parsed)
            return;
        const Request& request = *parsed;
        conn->answered = true;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_requests.append(request);
        }
        if (request.method == "GET" && request.path.endsWith("/version")) {
            answerVersion(socket);
            return;
        }
        m_owner->takeScript(&conn->script);
        run(socket, conn);
    }

    void answerVersion(QTcpSocket* socket)
    {
        QByteArray json;
        int status;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            json = m_owner->m_versionJson;
            status = m_owner->m_versionStatus;
        }
        if (status == 0) {
            status = 404;
            json = R"({"success":false,"data":null,"error":"not found"})";
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(json.size()) + "\r\nConnection: close\r\n\r\n" + json);
        socket->disconnectFromHost();
    }

    void sendHead(QTcpSocket* socket, Connection* conn, int status, const QByteArray& contentType)
    {
        conn->headSent = true;
        socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                      "\r\nContent-Type: " + contentType +
                      "\r\nCache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n"
                      "Connection: close\r\n\r\n");
        socket->flush();
    }

    void run(QTcpSocket* socket, Connection* conn)
    {
        while (conn->next < conn->script.steps.size()) {
            const Step step = conn->script.steps[conn->next++];
            switch (step.kind) {
            case Step::Kind::Head:
                sendHead(socket, conn, step.status, step.bytes);
                break;
            case Step::Kind::Chunk:
                if (!conn->headSent)
                    sendHead(socket, conn, 200, "text/event-stream");
                if (step.bytes.isEmpty())
                    break; // an empty chunk would end the body
                socket->write(QByteArray::number(step.bytes.size(), 16) + "\r\n" + step.bytes +
                              "\r\n");
                socket->flush();
                break;
            case Step::Kind::Pause: {
                QPointer<QTcpSocket> guard(socket);
                QTimer::singleShot(step.ms, socket, [this, guard, conn] {
                    if (guard)
                        run(guard, conn);
                });
                return;
            }
            case Step::Kind::Drop:
                if (!conn->headSent)
                    sendHead(socket, conn, 200, "text/event-stream");
                // Half an HTTP chunk, then the end of the connection.
                socket->write("40\r\ndata: {\"choices\":");
                socket->flush();
                socket->disconnectFromHost();
                return;
            case Step::Kind::Cut:
                if (!conn->headSent)
                    sendHead(socket, conn, 200, "text/event-stream");
                socket->flush();
                socket->disconnectFromHost();
                return;
            case Step::Kind::Hang:
                return;
            case Step::Kind::Raw:
                conn->headSent = conn->raw = true;
                socket->write(step.bytes);
                socket->flush();
                break;
            case Step::Kind::Redirect: {
                const QByteArray body = "Moved to " + step.bytes + "\n";
                socket->write("HTTP/1.1 " + QByteArray::number(step.status) + ' ' +
                              reason(step.status) + "\r\nLocation: " + step.bytes +
                              "\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                socket->disconnectFromHost();
                return;
            }
            }
        }
        if (!conn->headSent)
            sendHead(socket, conn, 200, "text/event-stream");
        if (!conn->raw)
            socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    }

    RewriteServer* m_owner;
    QTcpServer* m_server = nullptr;
};

RewriteServer::RewriteServer() : m_core(new Core(this))
{
    m_thread.setObjectName(QStringLiteral("rewrite-server"));
    m_core->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_core, &QObject::deleteLater);
    m_thread.start();
}

RewriteServer::~RewriteServer()
{
    Core* core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool RewriteServer::listen(quint16 port)
{
    Core* core = m_core;
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        core, [core, port, &bound] { bound = core->listen(port); }, Qt::BlockingQueuedConnection);
    m_port = bound;
    return bound != 0;
}

QString RewriteServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void RewriteServer::setScript(const Script& script)
{
    QMutexLocker lock(&m_mutex);
    m_script = script;
}

void RewriteServer::enqueueScript(const Script& script)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(script);
}

void RewriteServer::setVersionReply(const QByteArray& json, int status)
{
    QMutexLocker lock(&m_mutex);
    m_versionJson = json;
    m_versionStatus = status;
}

bool RewriteServer::takeScript(Script* script)
{
    QMutexLocker lock(&m_mutex);
    if (!m_queue.isEmpty()) {
        *script = m_queue.takeFirst();
        return true;
    }
    *script = m_script;
    return false;
}

QList<RewriteServer::Request> RewriteServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int RewriteServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

QString contentOf(const RewriteServer::Request& request)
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
