// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/QtHttpTransport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <atomic>

namespace platform {

namespace {

// Errors Qt raises for an HTTP status of 400 and above. The status decides nothing here: such
// a body (an error object, an HTML page) is read like any other.
bool isStatusError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

class Task;

// Scheme, host and port: a redirect within these keeps the request's headers (the API token
// among them) with the server they were meant for.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& u) {
        const QString scheme = u.scheme().toLower();
        return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// One transfer, on the network thread.
class Transfer final : public QObject {
public:
    Transfer(const HttpRequest& request, std::chrono::milliseconds idleTimeout,
             std::shared_ptr<HttpResponseHandler> handler, std::shared_ptr<Task> task,
             QSet<Transfer*>* live);
    void abort() { m_reply->abort(); }
    // The transport is going away: no more calls into the handler.
    void detach();

private:
    // The head now is a redirect's, not the response's.
    bool isRedirect() const
    {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 300 && status < 400 && m_reply->hasRawHeader("Location");
    }
    void emitHead();
    void onReadyRead();
    void onFinished();

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply;
    std::shared_ptr<HttpResponseHandler> m_handler;
    std::shared_ptr<Task> m_task;
    QSet<Transfer*>* m_live; // the worker's set of running transfers
    bool m_headSent = false;
    bool m_redirectRefused = false;
};

class Task final : public HttpTask, public std::enable_shared_from_this<Task> {
public:
    explicit Task(QObject* worker) : m_worker(worker) {}
    void cancel() override;
    bool isCancelled() const { return m_cancelled.load(); }
    QPointer<Transfer> transfer; // network thread only

private:
    QObject* m_worker;
    std::atomic<bool> m_cancelled{false};
};

} // namespace

class QtHttpTransport::Worker final : public QObject {
public:
    QSet<Transfer*> transfers;
};

namespace {

void Task::cancel()
{
    // The flag tells a cancel from Qt's own aborts (a transfer timeout also surfaces as
    // OperationCanceledError).
    if (m_cancelled.exchange(true))
        return;
    QMetaObject::invokeMethod(
        m_worker,
        [self = shared_from_this()] {
            if (self->transfer)
                self->transfer->abort();
        },
        Qt::QueuedConnection);
}

Transfer::Transfer(const HttpRequest& request, std::chrono::milliseconds idleTimeout,
                   std::shared_ptr<HttpResponseHandler> handler, std::shared_ptr<Task> task,
                   QSet<Transfer*>* live)
    // A manager of its own per transfer: each request owns its session, so nothing of one
    // rewrite's connections (or a cancel) carries over into the next.
    : m_manager(new QNetworkAccessManager(this)), m_handler(std::move(handler)),
      m_task(std::move(task)), m_live(live)
{
    m_live->insert(this);
    QNetworkRequest qrequest(request.url);
    for (const auto& [name, value] : request.headers)
        qrequest.setRawHeader(name, value);
    qrequest.setTransferTimeout(int(idleTimeout.count()));
    // Qt sends every header again to wherever a redirect points, Authorization included: only
    // redirects to the same origin are followed.
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::UserVerifiedRedirectPolicy);
    m_reply = request.method == "GET"
                  ? m_manager->get(qrequest)
                  : m_manager->sendCustomRequest(qrequest, request.method, request.body);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!isRedirect())
            emitHead();
    });
    connect(reply, &QNetworkReply::redirected, this, [this, origin = request.url](const QUrl& to) {
        if (sameOrigin(origin, to)) {
            Q_EMIT m_reply->redirectAllowed();
            return;
        }
        m_redirectRefused = true;
        m_reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &Transfer::onFinished);
}

void Transfer::emitHead()
{
    if (m_headSent || !m_handler)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_headSent = true;
    m_handler->didReceiveResponse(status.toInt());
}

void Transfer::onReadyRead()
{
    if (!m_handler || isRedirect())
        return;
    emitHead();
    const QByteArray chunk = m_reply->readAll();
    if (!chunk.isEmpty())
        m_handler->didReceiveData(chunk);
}

void Transfer::onFinished()
{
    if (!m_handler)
        return;
    // A refused redirect's own head and body are not the response.
    if (!m_redirectRefused) {
        emitHead();
        if (m_reply->bytesAvailable() > 0) {
            const QByteArray rest = m_reply->readAll();
            m_handler->didReceiveData(rest);
        }
    }
    std::optional<HttpError> error;
    const QNetworkReply::NetworkError code = m_reply->error();
    if (code == QNetworkReply::NoError || (m_headSent && isStatusError(code))) {
        // ended normally
    } else if (code == QNetworkReply::OperationCanceledError && m_task->isCancelled()) {
        error = HttpError{HttpError::Kind::Cancelled, QStringLiteral("cancelled")};
    } else if (m_redirectRefused) {
        error = HttpError{HttpError::Kind::Failed, QtHttpTransport::redirectRefusedDescription};
    } else if (code == QNetworkReply::OperationCanceledError ||
               code == QNetworkReply::TimeoutError) {
        error = HttpError{HttpError::Kind::TimedOut, QtHttpTransport::timedOutDescription};
    } else {
        error = HttpError{HttpError::Kind::Failed, m_reply->errorString()};
    }
    auto handler = std::move(m_handler);
    handler->didComplete(error);
    m_live->remove(this);
    deleteLater();
}

void Transfer::detach()
{
    m_handler.reset();
    m_reply->disconnect(this);
}

} // namespace

QtHttpTransport::QtHttpTransport(std::optional<std::chrono::milliseconds> idleTimeoutOverride)
    : m_idleTimeoutOverride(idleTimeoutOverride), m_worker(new Worker)
{
    m_thread.setObjectName(QStringLiteral("quorvel-network"));
    m_worker->moveToThread(&m_thread);
    // The manager and its replies must die on the thread they live on.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

QtHttpTransport::~QtHttpTransport()
{
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            for (Transfer* t : std::as_const(worker->transfers))
                t->detach();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

std::shared_ptr<HttpTask> QtHttpTransport::start(HttpRequest request,
                                                 std::shared_ptr<HttpResponseHandler> handler)
{
    auto task = std::make_shared<Task>(m_worker);
    const std::chrono::milliseconds idle = m_idleTimeoutOverride.value_or(request.idleTimeout);
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, task, request = std::move(request), handler = std::move(handler), idle] {
            if (task->isCancelled()) {
                // Cancelled before it went out: it still ends, as cancelled.
                handler->didComplete(
                    HttpError{HttpError::Kind::Cancelled, QStringLiteral("cancelled")});
                return;
            }
            auto* transfer = new Transfer(request, idle, handler, task, &worker->transfers);
            transfer->setParent(worker);
            task->transfer = transfer;
        },
        Qt::QueuedConnection);
    return task;
}

} // namespace platform
