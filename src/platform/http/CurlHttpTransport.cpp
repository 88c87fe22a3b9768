// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/http/CurlHttpTransport.h"

#include "platform/http/HttpCommon.h"

#include <curl/curl.h>

#include <QList>
#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

class CurlHttpTransport::Loop final : public std::enable_shared_from_this<Loop> {
public:
    explicit Loop(std::optional<std::chrono::milliseconds> idleOverride);
    ~Loop();
    void startThread();
    void stop();
    void wake();
    std::shared_ptr<HttpTask> start(HttpRequest request,
                                    std::shared_ptr<HttpResponseHandler> handler);

private:
    using Task = http::LoopTask<Loop>;
    struct Transfer;

    void run();
    void begin(Transfer& t);
    void configure(Transfer& t);
    void finish(std::list<Transfer>::iterator it, const std::optional<HttpError>& error);
    void onDone(std::list<Transfer>::iterator it, CURLcode result);
    HttpError errorFor(Transfer& t, CURLcode result) const;

    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static size_t onBody(char* data, size_t size, size_t count, void* user);
    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded);

    const std::optional<std::chrono::milliseconds> m_idleOverride;
    std::thread m_thread;

    std::mutex m_mutex; // guards the three below
    CURLM* m_multi = nullptr;
    bool m_stopping = false;
    std::list<Transfer> m_incoming;

    std::list<Transfer> m_active; // network thread only
};

struct CurlHttpTransport::Loop::Transfer {
    HttpRequest request; // of the current hop: a redirect changes its address (and method)
    std::shared_ptr<HttpResponseHandler> handler;
    std::shared_ptr<Task> task;
    std::chrono::milliseconds idle{0};
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Clock::time_point lastActivity;
    curl_off_t downloaded = 0;
    curl_off_t uploaded = 0;
    bool headSent = false;
    // The response now arriving is a redirect that will be followed: its body is not the
    // reply.
    bool following = false;
    bool tooManyRedirects = false;
    long redirectStatus = 0;
    QByteArray location; // of the response now arriving
    QUrl redirectTarget;
    int redirects = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    void touch() { lastActivity = Clock::now(); }
};

CurlHttpTransport::Loop::Loop(std::optional<std::chrono::milliseconds> idleOverride)
    : m_idleOverride(idleOverride)
{
    // Once per process, before the first handle; the loop is made on the thread that starts
    // the first transfer.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
    m_multi = curl_multi_init();
}

CurlHttpTransport::Loop::~Loop()
{
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void CurlHttpTransport::Loop::startThread()
{
    // The thread holds the loop, so a task that outlives the transport finds it or nothing.
    m_thread = std::thread([self = shared_from_this()] { self->run(); });
}

void CurlHttpTransport::Loop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void CurlHttpTransport::Loop::wake()
{
    std::lock_guard lock(m_mutex);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

std::shared_ptr<HttpTask>
CurlHttpTransport::Loop::start(HttpRequest request, std::shared_ptr<HttpResponseHandler> handler)
{
    auto task = std::make_shared<Task>(weak_from_this());
    {
        std::lock_guard lock(m_mutex);
        Transfer& t = m_incoming.emplace_back();
        t.idle = m_idleOverride.value_or(request.idleTimeout);
        t.request = std::move(request);
        t.handler = std::move(handler);
        t.task = task;
        if (m_multi)
            curl_multi_wakeup(m_multi);
    }
    return task;
}

void CurlHttpTransport::Loop::run()
{
    for (;;) {
        std::list<Transfer> incoming;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
            incoming.splice(incoming.end(), m_incoming);
        }
        while (!incoming.empty()) {
            auto it = incoming.begin();
            m_active.splice(m_active.end(), incoming, it);
            if (it->task->isCancelled())
                finish(it, HttpError{HttpError::Kind::Cancelled, http::cancelledDescription});
            else if (http::hasUnsendableHeader(it->request))
                finish(it, HttpError{HttpError::Kind::Failed, http::unsendableHeaderDescription()});
            else
                begin(*it);
        }

        for (auto it = m_active.begin(); it != m_active.end();) {
            auto next = std::next(it);
            if (it->task->isCancelled())
                finish(it, HttpError{HttpError::Kind::Cancelled, http::cancelledDescription});
            it = next;
        }

        int running = 0;
        curl_multi_perform(m_multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            void* user = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
            const CURLcode result = msg->data.result;
            auto it = std::find_if(m_active.begin(), m_active.end(),
                                   [user](const Transfer& t) { return &t == user; });
            if (it != m_active.end())
                onDone(it, result);
        }

        // The idle timeout: nothing received (or sent) for that long ends the transfer.
        const Clock::time_point now = Clock::now();
        // With nothing in flight the thread sleeps until a transfer or a stop wakes it.
        auto wait = m_active.empty() ? std::chrono::milliseconds(std::chrono::hours(1))
                                     : std::chrono::milliseconds(1000);
        for (auto it = m_active.begin(); it != m_active.end();) {
            auto next = std::next(it);
            const auto deadline = it->lastActivity + it->idle;
            if (it->task->isCancelled()) {
                wait = std::chrono::milliseconds(0);
            } else if (now >= deadline) {
                finish(it, HttpError{HttpError::Kind::TimedOut, http::timedOutDescription()});
            } else {
                wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
            }
            it = next;
        }
        curl_multi_poll(m_multi, nullptr, 0, int(wait.count()), nullptr);
    }

    // Going away: no more calls into any handler.
    for (Transfer& t : m_active) {
        curl_multi_remove_handle(m_multi, t.easy);
        curl_easy_cleanup(t.easy);
        curl_slist_free_all(t.headers);
    }
    m_active.clear();
    std::lock_guard lock(m_mutex);
    m_incoming.clear();
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
}

void CurlHttpTransport::Loop::begin(Transfer& t)
{
    t.easy = curl_easy_init();
    t.touch();
    configure(t);
    curl_multi_add_handle(m_multi, t.easy);
}

void CurlHttpTransport::Loop::configure(Transfer& t)
{
    CURL* e = t.easy;
    curl_easy_reset(e);
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
    t.following = false;
    t.errorBuffer[0] = '\0';

    const QByteArray url = t.request.url.toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, url.constData()); // copied by libcurl
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L); // followed here, within the origin only
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Loop::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Loop::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Loop::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

    for (const auto& [name, value] : std::as_const(t.request.headers))
        t.headers = curl_slist_append(t.headers, (name + ": " + value).constData());
    // No "Expect: 100-continue" round trip before a larger body.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    const QByteArray& method = t.request.method;
    if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST") {
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        // The body lives in t.request until the hop ends.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.constData());
    }
}

size_t CurlHttpTransport::Loop::onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.touch();
    const std::string_view line(data, length);
    if (line.substr(0, 5) == "HTTP/") {
        t.following = false; // a new response begins (after an interim one)
        t.location.clear();
        return length;
    }
    if (line != "\r\n" && line != "\n") {
        constexpr std::string_view name = "location:";
        if (line.size() > name.size() &&
            QByteArray(line.data(), qsizetype(name.size())).toLower() == name.data())
            t.location = QByteArray(line.data() + name.size(), qsizetype(line.size() - name.size()))
                             .trimmed();
        return length;
    }

    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200)
        return length; // interim: the real response follows
    if (status >= 300 && status < 400) {
        const QUrl target = http::followedRedirect(t.request.url, int(status), t.location);
        if (!target.isEmpty()) {
            if (t.redirects >= http::maxRedirects) {
                t.tooManyRedirects = true;
                return 0; // ends the transfer
            }
            t.following = true;
            t.redirectStatus = status;
            t.redirectTarget = target;
            return length;
        }
    }
    if (!t.headSent && t.handler) {
        t.headSent = true;
        t.handler->didReceiveResponse(int(status));
    }
    return length;
}

size_t CurlHttpTransport::Loop::onBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.touch();
    if (t.following || length == 0 || !t.handler)
        return length;
    t.handler->didReceiveData(QByteArray(data, qsizetype(length)));
    return length;
}

int CurlHttpTransport::Loop::onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t,
                                        curl_off_t uploaded)
{
    // Sending a large body counts as activity too: the idle timeout is for silence.
    auto& t = *static_cast<Transfer*>(user);
    if (downloaded != t.downloaded || uploaded != t.uploaded) {
        t.downloaded = downloaded;
        t.uploaded = uploaded;
        t.touch();
    }
    return 0;
}

void CurlHttpTransport::Loop::onDone(std::list<Transfer>::iterator it, CURLcode result)
{
    Transfer& t = *it;
    if (t.following && result == CURLE_OK) {
        // The next hop, on the same handle.
        ++t.redirects;
        curl_multi_remove_handle(m_multi, t.easy);
        http::redirectRequest(t.request, int(t.redirectStatus), t.redirectTarget);
        t.touch();
        configure(t);
        curl_multi_add_handle(m_multi, t.easy);
        return;
    }
    if (result == CURLE_OK)
        finish(it, std::nullopt);
    else
        finish(it, errorFor(t, result));
}

HttpError CurlHttpTransport::Loop::errorFor(Transfer& t, CURLcode result) const
{
    if (t.tooManyRedirects)
        return {HttpError::Kind::Failed, http::tooManyRedirectsDescription()};
    long osErrno = 0;
    curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osErrno);
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return {HttpError::Kind::TimedOut, http::timedOutDescription()};
    case CURLE_PARTIAL_FILE:
        return {HttpError::Kind::Failed, http::cutShortDescription()};
    case CURLE_UNSUPPORTED_PROTOCOL:
        // A reply without a status line ("HTTP/0.9"); otherwise a scheme other than http(s).
        if (std::strstr(t.errorBuffer, "HTTP/0.9"))
            return {HttpError::Kind::Failed, http::notHttpDescription()};
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        return {HttpError::Kind::Failed, http::notHttpDescription()};
    case CURLE_GOT_NOTHING:
        return {HttpError::Kind::Failed, http::nothingReceivedDescription()};
    case CURLE_RECV_ERROR:
        if (osErrno != 0)
            return {HttpError::Kind::Failed, http::describeErrno(int(osErrno))};
        return {HttpError::Kind::Failed, http::cutShortDescription()};
    case CURLE_COULDNT_CONNECT:
        if (osErrno != 0)
            return {HttpError::Kind::Failed, http::describeErrno(int(osErrno))};
        return {HttpError::Kind::Failed, http::couldNotConnectDescription()};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {HttpError::Kind::Failed, http::hostNotFoundDescription(t.request.url.host())};
    default:
        break;
    }
    const QString detail = t.errorBuffer[0] ? QString::fromUtf8(t.errorBuffer)
                                            : QString::fromUtf8(curl_easy_strerror(result));
    return {HttpError::Kind::Failed, detail};
}

void CurlHttpTransport::Loop::finish(std::list<Transfer>::iterator it,
                                     const std::optional<HttpError>& error)
{
    Transfer& t = *it;
    if (t.easy) {
        curl_multi_remove_handle(m_multi, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
    std::shared_ptr<HttpResponseHandler> handler = std::move(t.handler);
    m_active.erase(it);
    if (handler)
        handler->didComplete(error);
}

CurlHttpTransport::CurlHttpTransport(std::optional<std::chrono::milliseconds> idleTimeoutOverride)
    : m_loop(idleTimeoutOverride)
{}

CurlHttpTransport::~CurlHttpTransport() = default;

std::shared_ptr<HttpTask> CurlHttpTransport::start(HttpRequest request,
                                                   std::shared_ptr<HttpResponseHandler> handler)
{
    return m_loop.get().start(std::move(request), std::move(handler));
}

} // namespace platform
