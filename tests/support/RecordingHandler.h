// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HttpTransport.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

namespace testsupport {

// Everything a transfer delivers, as text ("head:200", "end:ok", "end:KIND:DESCRIPTION"),
// with the threads it came on.
class Recorder final : public platform::HttpResponseHandler {
public:
    void didReceiveResponse(std::optional<int> status) override
    {
        add(QStringLiteral("head:%1").arg(status ? *status : -1));
    }
    void didReceiveData(const QByteArray& chunk) override
    {
        QMutexLocker lock(&m_mutex);
        m_body += chunk;
        m_threads.insert(QThread::currentThread());
    }
    void didComplete(const std::optional<platform::HttpError>& error) override
    {
        add(error ? QStringLiteral("end:%1:%2").arg(int(error->kind)).arg(error->description)
                  : QStringLiteral("end:ok"));
        QMutexLocker lock(&m_mutex);
        ++m_ends;
    }

    QStringList events() const
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    QByteArray body() const
    {
        QMutexLocker lock(&m_mutex);
        return m_body;
    }
    int ends() const
    {
        QMutexLocker lock(&m_mutex);
        return m_ends;
    }
    QSet<QThread*> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    void add(const QString& e)
    {
        QMutexLocker lock(&m_mutex);
        m_events << e;
        m_threads.insert(QThread::currentThread());
    }
    mutable QMutex m_mutex;
    QStringList m_events;
    QByteArray m_body;
    int m_ends = 0;
    QSet<QThread*> m_threads;
};

inline platform::HttpRequest post(const QString& url, const QByteArray& body = "{\"x\":1}")
{
    platform::HttpRequest r;
    r.url = QUrl(url);
    r.method = "POST";
    r.body = body;
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer secret-token"}};
    return r;
}

inline QString endOf(platform::HttpError::Kind kind, const QString& description)
{
    return QStringLiteral("end:%1:%2").arg(int(kind)).arg(description);
}

inline QString failed(const QString& description)
{
    return endOf(platform::HttpError::Kind::Failed, description);
}

} // namespace testsupport
