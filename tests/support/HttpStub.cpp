// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HttpStub.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

HttpStub::Reply HttpStub::json(const QByteArray& body, int status)
{
    return text(body, "application/json", status);
}

HttpStub::Reply HttpStub::text(const QByteArray& body, const QByteArray& contentType, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", contentType}};
    reply.body = body;
    return reply;
}

HttpStub::Reply HttpStub::redirect(const QString& location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers = {{"Location", location.toUtf8()}};
    return reply;
}

HttpStub::Reply HttpStub::hang()
{
    Reply reply;
    reply.hang = true;
    return reply;
}

HttpStub::Reply HttpStub::trickle(const QByteArray& body, int intervalMs)
{
    Reply reply = json(body);
    reply.trickleMs = intervalMs;
    return reply;
}

class HttpStub::Core final : public QObject {
public:
    explicit Core(HttpStub* owner) : m_owner(owner) {}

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
        delete m_server;
        m_server = nullptr;
        const auto sockets = findChildren<QTcpSocket*>();
        for (QTcpSocket* s : sockets) {
            s->abort();
            s->deleteLater();
        }
    }

private:
    void accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        auto* conn = new Connection;
        connect(socket, &QObject::destroyed, this, [conn] { delete conn; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, conn] {
            if (conn->answered)
                return; // one request per connection
            conn->input.append(socket->readAll());
            tryRequest(socket, conn);
        });
    }

    struct Connection {
        QByteArray input;
        bool answered = false;
    };

    void tryRequest(QTcpSocket* socket, Connection* conn)
    {
        const std::optional<Request> parsed = Request::parse(conn->input);
        if (!parsed)
            return;
        const Request& request = *parsed;
        conn->answered = true;

        const QByteArray path = request.path.split('?').value(0);
        Reply reply;
        bool routed = false;
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_requests.append(request);
            auto it = m_owner->m_routes.constFind(path);
            if (it != m_owner->m_routes.cend()) {
                reply = *it;
                routed = true;
            }
        }
        if (!routed)
            reply = text("not found", "text/plain", 404);
        if (reply.hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                          reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        if (reply.trickleMs > 0 && !reply.body.isEmpty()) {
            // No length: the body ends only when the connection does.
            socket->write(head + "Connection: close\r\n\r\n");
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket,
                    [socket, body = reply.body, sent = 0]() mutable {
                        socket->write(body.mid(sent++ % body.size(), 1));
                    });
            timer->start(reply.trickleMs);
            return;
        }
        head += "Content-Length: " + QByteArray::number(reply.body.size()) +
                "\r\nConnection: close\r\n\r\n";
        socket->write(head + reply.body);
        socket->disconnectFromHost();
    }

    HttpStub* m_owner;
    QTcpServer* m_server = nullptr;
};

HttpStub::HttpStub() : m_core(new Core(this))
{
    m_thread.setObjectName(QStringLiteral("http-stub"));
    m_core->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_core, &QObject::deleteLater);
    m_thread.start();
}

HttpStub::~HttpStub()
{
    close();
    m_thread.quit();
    m_thread.wait();
}

bool HttpStub::listen(quint16 port)
{
    Core* core = m_core;
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        core, [core, port, &bound] { bound = core->listen(port); }, Qt::BlockingQueuedConnection);
    m_port = bound;
    return bound != 0;
}

void HttpStub::close()
{
    Core* core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->shutdown(); }, Qt::BlockingQueuedConnection);
}

QString HttpStub::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HttpStub::route(const QByteArray& path, const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, reply);
}

QList<HttpStub::Request> HttpStub::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int HttpStub::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

} // namespace testsupport
