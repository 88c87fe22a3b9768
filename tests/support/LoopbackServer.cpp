// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LoopbackServer.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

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
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

// Past this much output the client has not taken yet, a long body waits for it.
constexpr qint64 highWater = 1 << 20;
// How long a closed answer waits for the client to close its side before the socket goes.
constexpr int lingerMs = 2000;

} // namespace

// ---- requests ----

bool HttpRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

std::optional<HttpRequest> HttpRequest::parse(const QByteArray& input)
{
    const qsizetype end = input.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = input.left(end).split('\n');
    HttpRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    qsizetype at = end + 4;
    if (!request.header("Transfer-Encoding").toLower().contains("chunked")) {
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (input.size() < at + length)
            return std::nullopt;
        request.body = input.mid(at, length);
        return request;
    }
    // Chunks up to the last, empty one, then trailer fields up to an empty line.
    for (;;) {
        const qsizetype lineEnd = input.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype size =
            input.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        at = lineEnd + 2;
        if (!ok || size < 0)
            return request; // no HTTP any more: what came before it is all there is
        if (size == 0) {
            if (input.mid(at, 2) != "\r\n" && input.indexOf("\r\n\r\n", at) < 0)
                return std::nullopt;
            return request;
        }
        if (input.size() < at + size + 2)
            return std::nullopt;
        request.body += input.mid(at, size);
        at += size + 2;
    }
}

// ---- scripts ----

HttpScript& HttpScript::add(Step step)
{
    steps.append(std::move(step));
    return *this;
}

HttpScript& HttpScript::head(int status, const QByteArray& contentType, Body body)
{
    Step s;
    s.kind = Step::Kind::Head;
    s.status = status;
    s.headers = {{"Content-Type", contentType}};
    s.body = body;
    return add(s);
}

HttpScript& HttpScript::chunk(const QByteArray& bytes)
{
    return repeat(bytes, 1);
}

HttpScript& HttpScript::raw(const QByteArray& bytes)
{
    return repeat(bytes, 1, true);
}

HttpScript& HttpScript::repeat(const QByteArray& bytes, qsizetype times, bool raw)
{
    Step s;
    s.kind = raw ? Step::Kind::Raw : Step::Kind::Chunk;
    s.bytes = bytes;
    s.times = times;
    return add(s);
}

HttpScript& HttpScript::whole(int status, const QByteArray& body, const QByteArray& contentType,
                              const Headers& extra)
{
    Step s;
    s.kind = Step::Kind::Whole;
    s.status = status;
    s.headers = Headers{{"Content-Type", contentType}} + extra;
    s.bytes = body;
    return add(s);
}

HttpScript& HttpScript::redirect(int status, const QByteArray& location)
{
    return whole(status, "Moved to " + location + "\n", "text/plain", {{"Location", location}});
}

HttpScript& HttpScript::pause(int ms)
{
    Step s;
    s.kind = Step::Kind::Pause;
    s.ms = ms;
    return add(s);
}

HttpScript& HttpScript::gate(const QByteArray& name)
{
    Step s;
    s.kind = Step::Kind::Gate;
    s.bytes = name;
    return add(s);
}

HttpScript& HttpScript::trickle(const QByteArray& bytes, int intervalMs)
{
    Step s;
    s.kind = Step::Kind::Trickle;
    s.bytes = bytes;
    s.ms = intervalMs;
    return add(s);
}

HttpScript& HttpScript::drop()
{
    Step s;
    s.kind = Step::Kind::Drop;
    return add(s);
}

HttpScript& HttpScript::cut()
{
    Step s;
    s.kind = Step::Kind::Cut;
    return add(s);
}

HttpScript& HttpScript::hang()
{
    Step s;
    s.kind = Step::Kind::Hang;
    return add(s);
}

QByteArray HttpScript::deltaPayload(const QString& content)
{
    const QJsonObject delta{{QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("delta"), delta},
                             {QStringLiteral("finish_reason"), QJsonValue::Null}};
    const QJsonObject chunk{{QStringLiteral("id"), QStringLiteral("chatcmpl-test")},
                            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                            {QStringLiteral("created"), 1767225600},
                            {QStringLiteral("model"), QStringLiteral("test-model")},
                            {QStringLiteral("choices"), QJsonArray{choice}}};
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact);
}

QByteArray HttpScript::deltaEvent(const QString& content)
{
    return "data: " + deltaPayload(content) + "\n\n";
}

// ---- the server thread ----

class LoopbackServer::Core final : public QObject {
public:
    explicit Core(LoopbackServer* owner) : m_owner(owner) {}

    quint16 listen(quint16 port, const std::optional<QSslConfiguration>& tls)
    {
        shutdown();
        if (tls) {
            auto* server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        if (!m_server->listen(QHostAddress::LocalHost, port)) {
            delete m_server;
            m_server = nullptr;
            return 0;
        }
        // A TLS connection is pending once its handshake is done.
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
        return m_server->serverPort();
    }

    void shutdown()
    {
        m_stopping = true;
        delete m_server;
        m_server = nullptr;
        for (Exchange* exchange : QList<Exchange*>(m_exchanges.begin(), m_exchanges.end())) {
            exchange->ended = true;
            exchange->socket->abort();
            delete exchange;
        }
        m_stopping = false;
    }

    // Sends on the connections whose gate has just been released.
    void wake()
    {
        for (Exchange* exchange : QList<Exchange*>(m_exchanges.begin(), m_exchanges.end()))
            if (!exchange->gate.isEmpty() && m_owner->released(exchange->gate)) {
                exchange->gate.clear();
                run(exchange);
            }
    }

private:
    // One connection and how far its script has come. Owns its socket.
    struct Exchange final : QObject {
        Exchange(Core* core, QTcpSocket* s) : core(core), socket(s)
        {
            socket->setParent(this);
            core->m_exchanges.insert(this);
            ++core->m_owner->m_open;
        }
        ~Exchange() override
        {
            core->m_exchanges.remove(this);
            --core->m_owner->m_open;
        }
        Core* core;
        QTcpSocket* socket;
        QByteArray input;
        bool answering = false; // the request is in, its script runs
        bool ended = false;     // the script has run out, or will not go on
        bool closing = false;   // closes once all its output is sent
        HttpScript script;
        qsizetype next = 0;
        HttpScript::Step piece; // a Chunk or Raw step still to be sent `left` times
        qsizetype left = 0;
        bool headSent = false;
        bool chunked = false;
        bool ownFraming = false;
        bool waitingForRoom = false;
        QByteArray gate; // the gate it waits at
    };

    static qint64 unsent(QTcpSocket* socket)
    {
        const auto* tls = qobject_cast<QSslSocket*>(socket);
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    void accept(QTcpSocket* socket)
    {
        auto* exchange = new Exchange(this, socket);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, exchange, [this, exchange] { read(exchange); });
        connect(socket, &QTcpSocket::bytesWritten, exchange,
                [this, exchange] { written(exchange); });
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            connect(tls, &QSslSocket::encryptedBytesWritten, exchange,
                    [this, exchange] { written(exchange); });
        connect(socket, &QTcpSocket::disconnected, exchange, [this, exchange] {
            if (exchange->answering && !exchange->ended && !m_stopping)
                ++m_owner->m_closedByPeer;
            exchange->ended = true;
            exchange->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            read(exchange);
    }

    void read(Exchange* exchange)
    {
        const QByteArray input = exchange->socket->readAll();
        if (exchange->answering) {
            // A second request on this connection: closed, as an idle keep-alive would be,
            // so that the client goes to a new one.
            if (!input.isEmpty() && !exchange->ended) {
                exchange->ended = true;
                exchange->socket->disconnectFromHost();
            }
            return;
        }
        exchange->input += input;
        const std::optional<Request> request = Request::parse(exchange->input);
        if (!request)
            return;
        exchange->input.clear();
        exchange->answering = true;
        exchange->script = m_owner->scriptFor(*request);
        run(exchange);
    }

    void written(Exchange* exchange)
    {
        if (exchange->waitingForRoom && unsent(exchange->socket) < highWater) {
            exchange->waitingForRoom = false;
            run(exchange);
        }
        if (exchange->closing && unsent(exchange->socket) == 0)
            closeOutput(exchange);
    }

    void send(Exchange* exchange, const QByteArray& bytes)
    {
        if (exchange->socket->state() != QAbstractSocket::ConnectedState)
            return;
        exchange->socket->write(bytes);
        exchange->socket->flush();
    }

    void sendHead(Exchange* exchange, int status, const HttpScript::Headers& headers,
                  HttpScript::Body body)
    {
        exchange->headSent = true;
        exchange->chunked = body == HttpScript::Body::Chunked;
        QByteArray head = statusLine(status);
        for (const auto& [name, value] : headers)
            head += name + ": " + value + "\r\n";
        head += "Cache-Control: no-cache\r\n";
        if (exchange->chunked)
            head += "Transfer-Encoding: chunked\r\n";
        send(exchange, head + "Connection: close\r\n\r\n");
    }

    void ensureHead(Exchange* exchange)
    {
        if (!exchange->headSent)
            sendHead(exchange, 200, {{"Content-Type", "text/event-stream"}},
                     HttpScript::Body::Chunked);
    }

    // A piece of body: in an HTTP chunk of its own when the head said so.
    void sendPiece(Exchange* exchange, const QByteArray& bytes)
    {
        ensureHead(exchange);
        if (bytes.isEmpty())
            return; // an empty chunk would end the body
        if (exchange->chunked && !exchange->ownFraming)
            send(exchange, QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        else
            send(exchange, bytes);
    }

    void sendWhole(Exchange* exchange, const HttpScript::Step& step)
    {
        exchange->headSent = true;
        exchange->chunked = false;
        QByteArray answer = statusLine(step.status);
        for (const auto& [name, value] : step.headers)
            answer += name + ": " + value + "\r\n";
        answer += "Content-Length: " + QByteArray::number(step.bytes.size()) +
                  "\r\nConnection: close\r\n\r\n" + step.bytes;
        send(exchange, answer);
    }

    void trickle(Exchange* exchange, const HttpScript::Step& step)
    {
        ensureHead(exchange);
        if (step.bytes.isEmpty())
            return;
        auto* timer = new QTimer(exchange);
        connect(timer, &QTimer::timeout, exchange,
                [this, exchange, bytes = step.bytes, sent = qsizetype(0)]() mutable {
                    sendPiece(exchange, bytes.mid(sent++ % bytes.size(), 1));
                });
        timer->start(step.ms);
    }

    // Runs the script on from where it stands, until it waits or ends.
    void run(Exchange* exchange)
    {
        using Kind = HttpScript::Step::Kind;
        QTcpSocket* socket = exchange->socket;
        while (!exchange->ended && socket->state() == QAbstractSocket::ConnectedState) {
            if (unsent(socket) > highWater) {
                exchange->waitingForRoom = true;
                return;
            }
            if (exchange->left > 0) {
                --exchange->left;
                if (exchange->piece.kind == Kind::Raw) {
                    exchange->headSent = exchange->ownFraming = true;
                    send(exchange, exchange->piece.bytes);
                } else {
                    sendPiece(exchange, exchange->piece.bytes);
                }
                continue;
            }
            if (exchange->next == exchange->script.steps.size()) {
                finish(exchange, true);
                return;
            }
            const HttpScript::Step step = exchange->script.steps[exchange->next++];
            switch (step.kind) {
            case Kind::Head:
                sendHead(exchange, step.status, step.headers, step.body);
                break;
            case Kind::Chunk:
            case Kind::Raw:
                exchange->piece = step;
                exchange->left = step.times;
                break;
            case Kind::Whole:
                sendWhole(exchange, step);
                break;
            case Kind::Pause:
                QTimer::singleShot(step.ms, exchange, [this, exchange] { run(exchange); });
                return;
            case Kind::Gate:
                if (!m_owner->released(step.bytes)) {
                    exchange->gate = step.bytes;
                    return;
                }
                break;
            case Kind::Trickle:
                trickle(exchange, step);
                return;
            case Kind::Drop:
                ensureHead(exchange);
                send(exchange, "40\r\ndata: {\"choices\":");
                finish(exchange, false);
                return;
            case Kind::Cut:
                ensureHead(exchange);
                finish(exchange, false);
                return;
            case Kind::Hang:
                return;
            }
        }
    }

    // The script is over: the last chunk where the body needs one, then the close.
    void finish(Exchange* exchange, bool complete)
    {
        if (complete) {
            ensureHead(exchange);
            if (exchange->chunked && !exchange->ownFraming)
                send(exchange, "0\r\n\r\n");
        }
        exchange->ended = true;
        exchange->closing = true;
        if (unsent(exchange->socket) == 0)
            closeOutput(exchange);
    }

    // Closes this side only, so the client reads everything before it sees the end, and lets
    // the socket go once the client has closed too (or after a while).
    void closeOutput(Exchange* exchange)
    {
        exchange->closing = false;
        QTcpSocket* socket = exchange->socket;
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (qobject_cast<QSslSocket*>(socket)) {
            socket->disconnectFromHost();
            return;
        }
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
        QTimer::singleShot(lingerMs, exchange, [socket] { socket->abort(); });
    }

    LoopbackServer* m_owner;
    QTcpServer* m_server = nullptr;
    QSet<Exchange*> m_exchanges;
    bool m_stopping = false;
};

// ---- the server ----

LoopbackServer::LoopbackServer() : m_script(HttpScript().whole(404, "not found", "text/plain"))
{
    m_core = new Core(this);
    m_thread.setObjectName(QStringLiteral("loopback-http"));
    m_core->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_core, &QObject::deleteLater);
    m_thread.start();
}

LoopbackServer::~LoopbackServer()
{
    close();
    m_thread.quit();
    m_thread.wait();
}

bool LoopbackServer::start(quint16 port, const QString& certificateFile, const QString& keyFile)
{
    std::optional<QSslConfiguration> tls;
    if (!certificateFile.isEmpty()) {
        QFile keyIn(keyFile);
        if (!keyIn.open(QIODevice::ReadOnly))
            return false;
        const QByteArray pem = keyIn.readAll();
        QSslKey key(pem, QSsl::Ec);
        if (key.isNull())
            key = QSslKey(pem, QSsl::Rsa);
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile);
        if (key.isNull() || chain.isEmpty())
            return false;
        tls = QSslConfiguration::defaultConfiguration();
        tls->setLocalCertificateChain(chain);
        tls->setPrivateKey(key);
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    Core* core = m_core;
    quint16 bound = 0;
    QMetaObject::invokeMethod(
        core, [core, port, &tls, &bound] { bound = core->listen(port, tls); },
        Qt::BlockingQueuedConnection);
    m_port = bound;
    m_tls = tls.has_value();
    return bound != 0;
}

bool LoopbackServer::listen(quint16 port)
{
    return start(port, {}, {});
}

bool LoopbackServer::listenTls(const QString& certificateFile, const QString& keyFile, quint16 port)
{
    return start(port, certificateFile, keyFile);
}

void LoopbackServer::close()
{
    Core* core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->shutdown(); }, Qt::BlockingQueuedConnection);
}

QString LoopbackServer::baseUrl() const
{
    return (m_tls ? QStringLiteral("https://localhost:%1") : QStringLiteral("http://127.0.0.1:%1"))
        .arg(m_port);
}

void LoopbackServer::setScript(const Script& script)
{
    QMutexLocker lock(&m_mutex);
    m_script = script;
}

void LoopbackServer::enqueueScript(const Script& script)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(script);
}

void LoopbackServer::route(const QByteArray& path, const Script& script)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, script);
}

void LoopbackServer::release(const QByteArray& gate)
{
    {
        QMutexLocker lock(&m_mutex);
        m_released.insert(gate);
    }
    Core* core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->wake(); }, Qt::QueuedConnection);
}

bool LoopbackServer::released(const QByteArray& gate) const
{
    QMutexLocker lock(&m_mutex);
    return m_released.contains(gate);
}

LoopbackServer::Script LoopbackServer::scriptFor(const Request& request)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(request);
    const auto routed = m_routes.constFind(request.path.split('?').value(0));
    if (routed != m_routes.cend())
        return *routed;
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    return m_script;
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int LoopbackServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

} // namespace testsupport
