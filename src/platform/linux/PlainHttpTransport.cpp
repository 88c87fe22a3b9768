// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/PlainHttpTransport.h"

#include "platform/linux/HttpCommon.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longer heads are refused, as libcurl does.
constexpr qsizetype maxHeadBytes = 100 * 1024;
// A chunk-size line longer than this is not one.
constexpr qsizetype maxChunkLineBytes = 1024;
// Read per transfer and round of the loop, so one fast reply never starves the others.
constexpr qsizetype readBudget = 256 * 1024;
// With more addresses left to try, one that neither answers nor refuses gets this long.
constexpr milliseconds connectAttemptLimit{2000};

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

std::vector<Address> addressesOf(const addrinfo* list)
{
    std::vector<Address> out;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        Address a;
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        a.family = ai->ai_family;
        out.push_back(a);
    }
    return out;
}

// getaddrinfo: 0 and the addresses, or its EAI_ error.
int resolve(const QByteArray& host, int port, int flags, std::vector<Address>* out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc =
        getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &list);
    if (rc != 0)
        return rc;
    *out = addressesOf(list);
    freeaddrinfo(list);
    return out->empty() ? EAI_NONAME : 0;
}

// A host name looked up on a short-lived thread of its own: getaddrinfo blocks, and the
// network thread must stay free for the other transfers, cancels and timeouts.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    int error = 0;
    std::vector<Address> addresses;
};

bool headerIs(const std::pair<QByteArray, QByteArray>& h, const char* name)
{
    return h.first.compare(name, Qt::CaseInsensitive) == 0;
}

bool hasHeader(const HttpRequest& r, const char* name)
{
    for (const auto& h : r.headers)
        if (headerIs(h, name))
            return true;
    return false;
}

// The request as it goes on the wire: what libcurl would send, less Accept-Encoding.
QByteArray requestBytes(const HttpRequest& r)
{
    const QUrl& url = r.url;
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = QUrl::toAce(url.host());
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port(80);
    if (port != 80)
        host += ':' + QByteArray::number(port);

    QByteArray out = r.method + ' ' + target + " HTTP/1.1\r\n";
    if (!hasHeader(r, "Host"))
        out += "Host: " + host + "\r\n";
    if (!url.userName().isEmpty() && !hasHeader(r, "Authorization"))
        out += "Authorization: Basic " +
               (url.userName().toUtf8() + ':' + url.password().toUtf8()).toBase64() + "\r\n";
    if (!hasHeader(r, "Accept"))
        out += "Accept: */*\r\n";
    for (const auto& h : r.headers) {
        if (headerIs(h, "Content-Length") || headerIs(h, "Transfer-Encoding"))
            continue;
        out += h.first + ": " + h.second + "\r\n";
    }
    const bool withBody = r.method != "GET" && r.method != "HEAD";
    if (withBody)
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    out += "\r\n";
    if (withBody)
        out += r.body;
    return out;
}

// "HTTP/1.1 200 OK": the status, or nothing for a line that is not a status line.
std::optional<int> statusOf(const QByteArray& line)
{
    if (!line.startsWith("HTTP/"))
        return std::nullopt;
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return std::nullopt;
    const QByteArray code = line.mid(space + 1, 3);
    if (code.size() != 3 || (line.size() > space + 4 && line[space + 4] != ' '))
        return std::nullopt;
    bool ok = false;
    const int status = code.toInt(&ok);
    if (!ok || status < 100 || status > 999)
        return std::nullopt;
    return status;
}

} // namespace

class PlainHttpTransport::Loop final : public std::enable_shared_from_this<Loop> {
public:
    explicit Loop(std::optional<milliseconds> idleOverride);
    ~Loop();
    void startThread();
    void stop();
    void wake();
    std::shared_ptr<HttpTask> start(HttpRequest request,
                                    std::shared_ptr<HttpResponseHandler> handler);

private:
    using Task = http::LoopTask<Loop>;
    struct Transfer;
    using Iterator = std::list<Transfer>::iterator;

    void run();
    void begin(Iterator it);
    void connectNext(Iterator it);
    void connected(Iterator it);
    void progress(Iterator it, short revents);
    void send(Iterator it);
    void receive(Iterator it);
    // Takes in what arrived; false once the transfer ended or moved on to another hop.
    bool parse(Iterator it);
    // A line of the head into *line, nothing until it is whole; false once a head too
    // large ended the transfer.
    bool takeHeadLine(Iterator it, std::optional<QByteArray>* line);
    bool headEnded(Iterator it);
    // The next length bytes of what arrived, to the handler.
    void deliver(Iterator it, qsizetype length);
    void ended(Iterator it);
    void finish(Iterator it, const std::optional<HttpError>& error);
    void fail(Iterator it, const QString& description)
    {
        finish(it, HttpError{HttpError::Kind::Failed, description});
    }

    const std::optional<milliseconds> m_idleOverride;
    const int m_wakeFd; // eventfd: a new transfer, a cancel, a lookup done, a stop
    std::thread m_thread;

    std::mutex m_mutex; // guards the two below
    bool m_stopping = false;
    std::list<Transfer> m_incoming;

    std::list<Transfer> m_active; // network thread only
    quint64 m_sockets = 0;        // serials of the sockets opened so far
};

struct PlainHttpTransport::Loop::Transfer {
    enum class Stage { Resolving, Connecting, Exchanging };
    // Where the reply's bytes are.
    enum class Reading { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    HttpRequest request; // of the current hop: a redirect changes its address (and method)
    std::shared_ptr<HttpResponseHandler> handler;
    std::shared_ptr<Task> task;
    milliseconds idle{0};
    Clock::time_point lastActivity;

    Stage stage = Stage::Resolving;
    std::shared_ptr<Lookup> lookup;
    std::vector<Address> addresses;
    size_t nextAddress = 0;
    int lastErrno = 0;
    Clock::time_point attemptDeadline;
    int fd = -1;
    quint64 socketSerial = 0; // tells this socket from an earlier one with the same number

    QByteArray out;
    qsizetype sent = 0;
    bool sending = false;

    QByteArray in;
    qsizetype pos = 0; // of the first byte of `in` not taken yet
    bool receivedAny = false;
    Reading reading = Reading::StatusLine;
    qsizetype headBytes = 0;
    int status = 0;
    qint64 contentLength = -1;
    bool chunked = false;
    QByteArray location;
    qint64 remaining = -1; // of the body or the chunk; -1: the body runs until the close
    bool headSent = false;
    int redirects = 0;

    void touch() { lastActivity = Clock::now(); }
    void closeSocket()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // A fresh start for the next hop or address: nothing of the last reply is kept.
    void resetReply()
    {
        out.clear();
        sent = 0;
        sending = false;
        in.clear();
        pos = 0;
        receivedAny = false;
        reading = Reading::StatusLine;
        headBytes = 0;
        status = 0;
        contentLength = -1;
        chunked = false;
        location.clear();
        remaining = -1;
    }
    // One line of the head or of the chunk framing, without its line end; nothing until it
    // is whole.
    std::optional<QByteArray> takeLine()
    {
        const qsizetype nl = in.indexOf('\n', pos);
        if (nl < 0)
            return std::nullopt;
        qsizetype end = nl;
        if (end > pos && in[end - 1] == '\r')
            --end;
        QByteArray line = in.mid(pos, end - pos);
        pos = nl + 1;
        return line;
    }
    qsizetype unread() const { return in.size() - pos; }
};

PlainHttpTransport::Loop::Loop(std::optional<milliseconds> idleOverride)
    : m_idleOverride(idleOverride), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

PlainHttpTransport::Loop::~Loop()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PlainHttpTransport::Loop::startThread()
{
    // The thread holds the loop, so a task that outlives the transport finds it or nothing.
    m_thread = std::thread([self = shared_from_this()] { self->run(); });
}

void PlainHttpTransport::Loop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void PlainHttpTransport::Loop::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

std::shared_ptr<HttpTask>
PlainHttpTransport::Loop::start(HttpRequest request, std::shared_ptr<HttpResponseHandler> handler)
{
    auto task = std::make_shared<Task>(weak_from_this());
    {
        std::lock_guard lock(m_mutex);
        Transfer& t = m_incoming.emplace_back();
        t.idle = m_idleOverride.value_or(request.idleTimeout);
        t.request = std::move(request);
        t.handler = std::move(handler);
        t.task = task;
    }
    wake();
    return task;
}

void PlainHttpTransport::Loop::run()
{
    std::vector<pollfd> fds;
    std::vector<quint64> polled; // the socket serial of each fds entry after the first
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
            it->touch();
            if (it->task->isCancelled())
                finish(it, HttpError{HttpError::Kind::Cancelled, http::cancelledDescription});
            else
                begin(it);
        }

        for (auto it = m_active.begin(); it != m_active.end();) {
            auto next = std::next(it);
            if (it->task->isCancelled()) {
                finish(it, HttpError{HttpError::Kind::Cancelled, http::cancelledDescription});
            } else if (it->stage == Transfer::Stage::Resolving) {
                std::optional<int> error;
                {
                    std::lock_guard lock(it->lookup->mutex);
                    if (it->lookup->done) {
                        error = it->lookup->error;
                        it->addresses = std::move(it->lookup->addresses);
                    }
                }
                if (error) {
                    it->lookup.reset();
                    if (*error != 0) {
                        fail(it, http::hostNotFoundDescription(it->request.url.host()));
                    } else {
                        it->touch();
                        connectNext(it);
                    }
                }
            }
            it = next;
        }

        // The idle timeout: nothing received (or sent) for that long ends the transfer.
        const Clock::time_point now = Clock::now();
        int wait = -1; // with nothing in flight the thread sleeps until woken
        auto until = [&](Clock::time_point deadline) {
            const auto ms = std::min<qint64>(
                std::chrono::ceil<milliseconds>(deadline - now).count(), 3600 * 1000);
            wait = wait < 0 ? int(ms) : std::min(wait, int(ms));
        };
        for (auto it = m_active.begin(); it != m_active.end();) {
            auto next = std::next(it);
            Transfer& t = *it;
            const auto deadline = t.lastActivity + t.idle;
            const bool moreAddresses = t.nextAddress < t.addresses.size();
            if (now >= deadline) {
                finish(it, HttpError{HttpError::Kind::TimedOut, http::timedOutDescription});
            } else if (t.stage == Transfer::Stage::Connecting && moreAddresses &&
                       now >= t.attemptDeadline) {
                t.lastErrno = ETIMEDOUT;
                t.closeSocket();
                connectNext(it);
                wait = 0;
            } else {
                until(deadline);
                if (t.stage == Transfer::Stage::Connecting && moreAddresses)
                    until(t.attemptDeadline);
            }
            it = next;
        }

        fds.clear();
        polled.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        for (auto it = m_active.begin(); it != m_active.end(); ++it) {
            if (it->fd < 0)
                continue;
            short events = 0;
            if (it->stage == Transfer::Stage::Connecting)
                events = POLLOUT;
            else if (it->stage == Transfer::Stage::Exchanging)
                events = short(POLLIN | (it->sending ? POLLOUT : 0));
            fds.push_back({it->fd, events, 0});
            polled.push_back(it->socketSerial);
        }
        if (m_wakeFd < 0) // no eventfd: new work is found by looking again soon
            wait = wait < 0 ? 100 : std::min(wait, 100);
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), wait);
        if (ready < 0 && errno != EINTR) {
            // Nothing in flight can go on; the transfers to come may fare better.
            const QString error = http::describeErrno(errno);
            while (!m_active.empty())
                fail(m_active.begin(), error);
            continue;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (ready <= 0)
            continue;
        // What a transfer did in this round may have ended it or replaced its socket (a
        // redirect): events are only for the socket they were polled for.
        for (size_t i = 0; i < polled.size(); ++i) {
            const short revents = fds[i + 1].revents;
            if (revents == 0)
                continue;
            const auto it = std::find_if(m_active.begin(), m_active.end(), [&](const Transfer& t) {
                return t.fd >= 0 && t.socketSerial == polled[i];
            });
            if (it != m_active.end() && !it->task->isCancelled())
                progress(it, revents);
        }
    }

    // Going away: no more calls into any handler.
    for (Transfer& t : m_active)
        t.closeSocket();
    m_active.clear();
    std::lock_guard lock(m_mutex);
    m_incoming.clear();
}

void PlainHttpTransport::Loop::begin(Iterator it)
{
    Transfer& t = *it;
    const QUrl& url = t.request.url;
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        fail(it, QStringLiteral("Not an http:// address: %1")
                     .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
        return;
    }
    if (http::hasUnsendableHeader(t.request)) {
        fail(it, http::unsendableHeaderDescription);
        return;
    }
    const QByteArray host = url.host().toUtf8();
    const int port = url.port(80);
    t.resetReply();
    t.addresses.clear();
    t.nextAddress = 0;
    t.lastErrno = 0;
    // An address as such needs no lookup.
    if (resolve(host, port, AI_NUMERICHOST, &t.addresses) == 0) {
        connectNext(it);
        return;
    }
    t.stage = Transfer::Stage::Resolving;
    t.lookup = std::make_shared<Lookup>();
    std::thread([lookup = t.lookup, host, port, loop = weak_from_this()] {
        std::vector<Address> addresses;
        const int error = resolve(host, port, 0, &addresses);
        {
            std::lock_guard lock(lookup->mutex);
            lookup->error = error;
            lookup->addresses = std::move(addresses);
            lookup->done = true;
        }
        if (auto l = loop.lock())
            l->wake();
    }).detach();
}

void PlainHttpTransport::Loop::connectNext(Iterator it)
{
    Transfer& t = *it;
    while (t.nextAddress < t.addresses.size()) {
        const Address& a = t.addresses[t.nextAddress++];
        t.fd = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (t.fd < 0) {
            t.lastErrno = errno;
            continue;
        }
        t.socketSerial = ++m_sockets;
        const int on = 1;
        ::setsockopt(t.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(t.fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) {
            connected(it);
            return;
        }
        if (errno == EINPROGRESS) {
            t.stage = Transfer::Stage::Connecting;
            t.attemptDeadline = Clock::now() + connectAttemptLimit;
            return;
        }
        t.lastErrno = errno;
        t.closeSocket();
    }
    fail(it, t.lastErrno ? http::describeErrno(t.lastErrno) : http::couldNotConnectDescription);
}

void PlainHttpTransport::Loop::connected(Iterator it)
{
    Transfer& t = *it;
    t.stage = Transfer::Stage::Exchanging;
    t.resetReply();
    t.out = requestBytes(t.request);
    t.sending = true;
    t.touch();
    send(it);
}

void PlainHttpTransport::Loop::progress(Iterator it, short revents)
{
    Transfer& t = *it;
    if (t.stage == Transfer::Stage::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(t.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error == 0 && !(revents & (POLLERR | POLLHUP))) {
            connected(it);
            return;
        }
        t.lastErrno = error ? error : ECONNREFUSED;
        t.closeSocket();
        connectNext(it);
        return;
    }
    if ((revents & POLLOUT) && t.sending)
        send(it);
    if (revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))
        receive(it);
}

void PlainHttpTransport::Loop::send(Iterator it)
{
    Transfer& t = *it;
    while (t.sent < t.out.size()) {
        const ssize_t n =
            ::send(t.fd, t.out.constData() + t.sent, size_t(t.out.size() - t.sent), MSG_NOSIGNAL);
        if (n > 0) {
            t.sent += n;
            t.touch(); // sending a large body counts as activity too
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The server stopped taking the request: it may have answered already (an early
        // error status), which the read side finds, or closed, which it reports.
        break;
    }
    t.sending = false;
    t.out.clear();
}

void PlainHttpTransport::Loop::receive(Iterator it)
{
    Transfer& t = *it;
    char buffer[64 * 1024];
    qsizetype taken = 0;
    while (taken < readBudget) {
        const ssize_t n = ::recv(t.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            taken += n;
            t.touch();
            t.receivedAny = true;
            // Only what is not taken yet stays: a partial line, at most.
            t.in.remove(0, t.pos);
            t.pos = 0;
            t.in.append(buffer, n);
            if (!parse(it))
                return;
            continue;
        }
        if (n == 0) {
            ended(it);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        fail(it, http::describeErrno(errno));
        return;
    }
}

bool PlainHttpTransport::Loop::parse(Iterator it)
{
    using Reading = Transfer::Reading;
    Transfer& t = *it;
    for (;;) {
        switch (t.reading) {
        case Reading::StatusLine: {
            // Told apart as soon as the first bytes are in, as libcurl does.
            const QByteArray start = t.in.mid(t.pos, 5).toUpper();
            if (!QByteArrayView("HTTP/").startsWith(start)) {
                fail(it, http::notHttpDescription);
                return false;
            }
            std::optional<QByteArray> line;
            if (!takeHeadLine(it, &line))
                return false;
            if (!line)
                return true;
            const std::optional<int> status = statusOf(*line);
            if (!status) {
                fail(it, http::notHttpDescription);
                return false;
            }
            t.status = *status;
            t.reading = Reading::Headers;
            break;
        }
        case Reading::Headers: {
            std::optional<QByteArray> line;
            if (!takeHeadLine(it, &line))
                return false;
            if (!line)
                return true;
            if (line->isEmpty()) {
                if (!headEnded(it))
                    return false;
                break;
            }
            const qsizetype colon = line->indexOf(':');
            if (colon <= 0)
                break;
            const QByteArray name = line->left(colon).trimmed().toLower();
            const QByteArray value = line->mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                if (!ok || length < 0 || (t.contentLength >= 0 && t.contentLength != length)) {
                    fail(it, http::cutShortDescription);
                    return false;
                }
                t.contentLength = length;
            } else if (name == "transfer-encoding") {
                t.chunked = value.toLower().trimmed().endsWith("chunked");
            } else if (name == "location") {
                t.location = value;
            }
            break;
        }
        case Reading::Body: {
            const qsizetype length =
                t.remaining < 0 ? t.unread() : qsizetype(std::min<qint64>(t.remaining, t.unread()));
            if (length == 0)
                return true;
            if (t.remaining > 0)
                t.remaining -= length;
            deliver(it, length);
            if (t.remaining == 0) {
                finish(it, std::nullopt);
                return false;
            }
            break;
        }
        case Reading::ChunkSize: {
            const std::optional<QByteArray> line = t.takeLine();
            if (!line) {
                if (t.unread() > maxChunkLineBytes) {
                    fail(it, http::cutShortDescription);
                    return false;
                }
                return true;
            }
            QByteArray size = *line;
            if (const qsizetype semicolon = size.indexOf(';'); semicolon >= 0)
                size.truncate(semicolon); // chunk extensions mean nothing here
            size = size.trimmed();
            bool ok = false;
            const qint64 length = size.toLongLong(&ok, 16);
            if (!ok || size.isEmpty() || length < 0 || size.size() > 15) {
                fail(it, http::cutShortDescription);
                return false;
            }
            t.remaining = length;
            t.reading = length == 0 ? Reading::Trailers : Reading::ChunkData;
            break;
        }
        case Reading::ChunkData: {
            const qsizetype length = qsizetype(std::min<qint64>(t.remaining, t.unread()));
            if (length == 0)
                return true;
            t.remaining -= length;
            deliver(it, length);
            if (t.remaining == 0)
                t.reading = Reading::ChunkEnd;
            break;
        }
        case Reading::ChunkEnd: {
            const std::optional<QByteArray> line = t.takeLine();
            if (!line) {
                if (t.unread() >= 2) {
                    fail(it, http::cutShortDescription);
                    return false;
                }
                return true;
            }
            if (!line->isEmpty()) {
                fail(it, http::cutShortDescription);
                return false;
            }
            t.reading = Reading::ChunkSize;
            break;
        }
        case Reading::Trailers: {
            const std::optional<QByteArray> line = t.takeLine();
            if (!line)
                return true;
            if (line->isEmpty()) {
                finish(it, std::nullopt);
                return false;
            }
            break;
        }
        }
    }
}

bool PlainHttpTransport::Loop::takeHeadLine(Iterator it, std::optional<QByteArray>* line)
{
    Transfer& t = *it;
    const qsizetype before = t.pos;
    *line = t.takeLine();
    if (*line)
        t.headBytes += t.pos - before;
    if (t.headBytes + (*line ? 0 : t.unread()) > maxHeadBytes) {
        fail(it, QStringLiteral("The server's reply head is too large."));
        return false;
    }
    return true;
}

bool PlainHttpTransport::Loop::headEnded(Iterator it)
{
    using Reading = Transfer::Reading;
    Transfer& t = *it;
    if (t.status >= 100 && t.status < 200) {
        // Interim: the real response follows.
        t.reading = Reading::StatusLine;
        t.contentLength = -1;
        t.chunked = false;
        t.location.clear();
        return true;
    }
    const QUrl target = http::followedRedirect(t.request.url, t.status, t.location);
    if (!target.isEmpty()) {
        if (t.redirects >= http::maxRedirects) {
            fail(it, http::tooManyRedirectsDescription);
            return false;
        }
        // The next hop, to the same host: its addresses are known. The redirect's own body
        // is not the reply, and goes with its connection.
        ++t.redirects;
        http::redirectRequest(t.request, t.status, target);
        t.closeSocket();
        t.resetReply();
        t.nextAddress = 0;
        t.lastErrno = 0;
        t.touch();
        connectNext(it);
        return false;
    }
    if (!t.headSent && t.handler) {
        t.headSent = true;
        t.handler->didReceiveResponse(t.status);
    }
    if (t.request.method == "HEAD" || t.status == 204 || t.status == 304) {
        finish(it, std::nullopt);
        return false;
    }
    if (t.chunked) {
        t.reading = Reading::ChunkSize;
        return true;
    }
    t.reading = Reading::Body;
    t.remaining = t.contentLength;
    if (t.remaining == 0) {
        finish(it, std::nullopt);
        return false;
    }
    return true;
}

void PlainHttpTransport::Loop::deliver(Iterator it, qsizetype length)
{
    Transfer& t = *it;
    const QByteArray piece = t.in.mid(t.pos, length);
    t.pos += length;
    if (t.handler)
        t.handler->didReceiveData(piece);
}

void PlainHttpTransport::Loop::ended(Iterator it)
{
    using Reading = Transfer::Reading;
    Transfer& t = *it;
    if (!t.receivedAny)
        fail(it, http::nothingReceivedDescription);
    else if (t.reading == Reading::Body && t.remaining < 0)
        finish(it, std::nullopt); // a body that runs until the close
    else
        fail(it, http::cutShortDescription);
}

void PlainHttpTransport::Loop::finish(Iterator it, const std::optional<HttpError>& error)
{
    Transfer& t = *it;
    t.closeSocket();
    std::shared_ptr<HttpResponseHandler> handler = std::move(t.handler);
    m_active.erase(it);
    if (handler)
        handler->didComplete(error);
}

PlainHttpTransport::PlainHttpTransport(std::optional<milliseconds> idleTimeoutOverride)
    : m_loop(idleTimeoutOverride)
{}

PlainHttpTransport::~PlainHttpTransport() = default;

std::shared_ptr<HttpTask> PlainHttpTransport::start(HttpRequest request,
                                                    std::shared_ptr<HttpResponseHandler> handler)
{
    return m_loop.get().start(std::move(request), std::move(handler));
}

} // namespace platform
