// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/HttpRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>
#include <utility>

namespace testsupport {

// A loopback HTTP/1.1 server answering each path with a fixed reply, on a thread of its own so
// that a test blocking its main thread (a modal alert) never stalls it. Every reply closes its
// connection. Paths without a reply get 404.
//
//     HttpStub stub;
//     QVERIFY(stub.listen());
//     stub.route("/v1/version", HttpStub::json(R"({"success":true})"));
//     ... point the client at stub.baseUrl() + "/v1" ...
class HttpStub {
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Headers headers;
        QByteArray body;
        bool hang = false; // read the request, never answer, keep the connection open
        // Above 0: the head, then one byte of the body every so many milliseconds, without
        // end (the body over and over), never closing the connection.
        int trickleMs = 0;
    };
    using Request = HttpRequest;

    static Reply json(const QByteArray& body, int status = 200);
    static Reply text(const QByteArray& body, const QByteArray& contentType = "text/html",
                      int status = 200);
    static Reply redirect(const QString& location, int status = 302);
    static Reply hang();
    static Reply trickle(const QByteArray& body, int intervalMs);

    HttpStub();
    ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    // 127.0.0.1 on the given port; 0 lets the system pick one.
    bool listen(quint16 port = 0);
    // Stops listening and drops open connections; the port is free afterwards.
    void close();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT", without a trailing slash.
    QString baseUrl() const;

    // The reply to every request for this path (the query string is not part of it).
    void route(const QByteArray& path, const Reply& reply);
    QList<Request> requests() const;
    int requestCount() const;

private:
    class Core;
    friend class Core;

    mutable QMutex m_mutex;
    QHash<QByteArray, Reply> m_routes;
    QList<Request> m_requests;

    QThread m_thread;
    Core* m_core = nullptr;
    quint16 m_port = 0;
};

} // namespace testsupport
