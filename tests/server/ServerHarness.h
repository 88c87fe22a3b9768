// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starting the built quorvel-server for a test, and talking to it over loopback HTTP as a
// client would (Qt's own HTTP stack).

#include "wire/Reply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <string>

namespace servertest {

// The largest resident set the process has had so far (VmHWM), in KiB; 0 when unknown.
inline long peakResidentKiB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Raises this process's soft limit of open files to its hard one; returns the limit then.
inline rlim_t raiseOwnOpenFileLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

inline QString randomSecret(const char* prefix)
{
    return QStringLiteral("%1-%2")
        .arg(QLatin1String(prefix))
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

// The built program, started with flags and environment of the test's choosing. Its output is
// checked for the secrets it was given when it stops: none may ever appear there.
class ServerProcess {
public:
    QStringList secrets;
    // When set, the program starts with this hard (and soft) limit of open files.
    rlim_t openFileLimit = 0;

    ~ServerProcess() { stop(); }

    // Starts and waits for the line that says where it listens (port 0: a free one).
    bool start(QStringList args, const QMap<QString, QString>& env = {})
    {
        if (!args.contains(QLatin1String("--port")))
            args << QStringLiteral("--port") << QStringLiteral("0");
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // No stray settings from the machine running the tests.
        for (const QString& name : e.keys())
            if (name.startsWith(QLatin1String("QUORVEL_SERVER_")) ||
                name.startsWith(QLatin1String("QUORVEL_UPSTREAM_")) ||
                name == QLatin1String("QUORVEL_DEMO_DELAY"))
                e.remove(name);
        e.insert(QStringLiteral("XDG_CONFIG_HOME"),
                 QStringLiteral("/nonexistent-quorvel-test-config"));
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        m_process.setProcessEnvironment(e);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        if (openFileLimit > 0) {
            const rlim_t files = openFileLimit;
            m_process.setChildProcessModifier([files] {
                const rlimit limit{files, files};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        m_process.start(QStringLiteral(QUORVEL_SERVER_BIN), args);
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            m_output += m_process.readAll();
            const qsizetype at = m_output.indexOf("listening on http://");
            if (at >= 0) {
                const qsizetype end = m_output.indexOf('\n', at);
                if (end > 0) {
                    const QByteArray address = m_output.mid(at + 13, end - at - 13);
                    m_port = quint16(
                        address.mid(address.lastIndexOf(':') + 1).split('/').first().toUInt());
                    return m_port != 0;
                }
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(50);
        }
        return false;
    }

    // For a start that is meant to fail: waits for the exit.
    int runToExit(QStringList args, const QMap<QString, QString>& env = {})
    {
        start(std::move(args), env);
        m_process.waitForFinished(10000);
        m_output += m_process.readAll();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }
    QUrl url(const QString& path) const { return QUrl(base() + path); }

    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    // The output with every secret blotted out, fit to show in a failure message.
    QByteArray shownOutput()
    {
        QByteArray out = output();
        for (const QString& s : secrets)
            out.replace(s.toUtf8(), "<secret>");
        return out;
    }
    bool leaksSecret()
    {
        const QByteArray out = output();
        for (const QString& s : secrets)
            if (!s.isEmpty() && out.contains(s.toUtf8()))
                return true;
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
        m_output += m_process.readAll();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};

// One request and what came back, piece by piece.
struct Exchange {
    QNetworkReply* reply = nullptr;
    QList<QByteArray> reads; // each readyRead's bytes, in arrival order
    QByteArray body;
    bool finished = false;

    ~Exchange()
    {
        if (reply) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }
    int status() const
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    QByteArray header(const char* name) const { return reply->rawHeader(name); }

    // The "content" of every delta data line, in order.
    QStringList contents() const
    {
        QStringList out;
        for (const QByteArray& line : body.split('\n')) {
            if (!line.startsWith("data: ") || line == "data: [DONE]")
                continue;
            if (const auto content =
                    wire::deltaContent(QJsonDocument::fromJson(line.mid(6)).object()))
                out << *content;
        }
        return out;
    }
    QString text() const { return contents().join(QString()); }
    // Error objects inside data lines.
    QList<QJsonObject> streamErrors() const
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : body.split('\n'))
            if (line.startsWith("data: {")) {
                const QJsonValue e =
                    QJsonDocument::fromJson(line.mid(6)).object().value(QLatin1String("error"));
                if (e.isObject())
                    out << e.toObject();
            }
        return out;
    }
    // The error object that is the whole body, if it is one.
    QJsonObject wholeError() const
    {
        return QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
    }
    bool endsWithDone() const { return body.endsWith("data: [DONE]\n\n"); }
};

inline std::unique_ptr<Exchange> send(QNetworkAccessManager& nam, const QByteArray& method,
                                      const QUrl& url, const QByteArray& body,
                                      const QMap<QByteArray, QByteArray>& headers)
{
    QNetworkRequest request(url);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setRawHeader(it.key(), it.value());
    auto x = std::make_unique<Exchange>();
    x->reply = nam.sendCustomRequest(request, method, body);
    Exchange* raw = x.get();
    QObject::connect(x->reply, &QNetworkReply::readyRead, x->reply, [raw] {
        const QByteArray bytes = raw->reply->readAll();
        raw->reads << bytes;
        raw->body += bytes;
    });
    QObject::connect(x->reply, &QNetworkReply::finished, x->reply, [raw] {
        const QByteArray bytes = raw->reply->isOpen() ? raw->reply->readAll() : QByteArray();
        if (!bytes.isEmpty()) {
            raw->reads << bytes;
            raw->body += bytes;
        }
        raw->finished = true;
    });
    return x;
}

// Quorvel's request, as the app builds it.
inline QByteArray rewriteBody(const QString& text, const QString& tone = QStringLiteral("natural"),
                              const QStringList& examples = {})
{
    const QJsonObject message{
        {QStringLiteral("role"), QStringLiteral("user")},
        {QStringLiteral("content"), QStringLiteral("Rewrite this in my voice:\n\n") + text}};
    const QJsonObject body{{QStringLiteral("stream"), true},
                           {QStringLiteral("examples"), QJsonArray::fromStringList(examples)},
                           {QStringLiteral("tone"), tone},
                           {QStringLiteral("messages"), QJsonArray{message}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

inline std::unique_ptr<Exchange> postRewrite(QNetworkAccessManager& nam,
                                             const ServerProcess& server, const QByteArray& body,
                                             const QString& token,
                                             const QByteArray& contentType = "application/json")
{
    QMap<QByteArray, QByteArray> headers;
    if (!contentType.isEmpty())
        headers.insert("Content-Type", contentType);
    if (!token.isNull())
        headers.insert("Authorization", "Bearer " + token.toUtf8());
    return send(nam, "POST", server.url(QStringLiteral("/chat/completions")), body, headers);
}

} // namespace servertest

// Fails when the server's output holds a secret, without showing it.
#define VERIFY_NO_SECRET_IN_OUTPUT(server)                                                         \
    QVERIFY2(!(server).leaksSecret(), "the server's output carries a token or the upstream key")
