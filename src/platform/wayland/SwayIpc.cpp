// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/SwayIpc.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::wayland::sway {

namespace {

constexpr int kSendTimeoutMs = 500;
constexpr int kReplyTimeoutMs = 1000;
constexpr qsizetype kHeaderSize = 14; // "i3-ipc", length, type

// The socket is a plain Unix one, not a QLocalSocket: Qt Network (and the Kerberos and proxy
// libraries it brings) would otherwise be loaded into every Quorvel for these few calls.
class Socket {
public:
    explicit Socket(const QByteArray& path)
    {
        sockaddr_un address{};
        if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 &&
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool isConnected() const { return m_fd >= 0; }

    bool writeAll(const QByteArray& bytes, const QDeadlineTimer& deadline)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (!wait(POLLOUT, deadline))
                return false;
            const ssize_t n = ::send(m_fd, bytes.constData() + done,
                                     std::size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // Reads until `out` holds at least `size` bytes; false on the deadline, an error or the end.
    bool readUntil(QByteArray& out, qsizetype size, const QDeadlineTimer& deadline)
    {
        char buffer[4096];
        while (out.size() < size) {
            if (!wait(POLLIN, deadline))
                return false;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out.append(buffer, n);
        }
        return true;
    }

private:
    bool wait(short events, const QDeadlineTimer& deadline)
    {
        for (;;) {
            pollfd p{m_fd, events, 0};
            const int r = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
            if (r < 0 && errno == EINTR)
                continue;
            return r > 0 && (p.revents & (events | POLLHUP)) && !(p.revents & (POLLERR | POLLNVAL));
        }
    }

    int m_fd = -1;
};

QByteArray exchange(Socket& socket, Message type, const QByteArray& payload)
{
    QByteArray message("i3-ipc");
    const quint32 header[2] = {quint32(payload.size()), quint32(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    if (!socket.writeAll(message, QDeadlineTimer(kSendTimeoutMs)))
        return {};
    QByteArray reply;
    const QDeadlineTimer deadline(kReplyTimeoutMs);
    if (!socket.readUntil(reply, kHeaderSize, deadline) || !reply.startsWith("i3-ipc"))
        return {};
    quint32 length = 0;
    std::memcpy(&length, reply.constData() + 6, sizeof length);
    const qsizetype whole = kHeaderSize + qsizetype(length);
    socket.readUntil(reply, whole, deadline);
    return reply.size() >= whole ? reply.mid(kHeaderSize, length) : QByteArray();
}

} // namespace

QByteArray call(Message type, const QByteArray& payload)
{
    Socket socket(QFile::encodeName(qEnvironmentVariable("SWAYSOCK")));
    if (!socket.isConnected())
        return {};
    return exchange(socket, type, payload);
}

QJsonObject focusedNode(const QJsonObject& tree)
{
    if (tree.value(QLatin1String("focused")).toBool())
        return tree;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : tree.value(QLatin1String(key)).toArray()) {
            QJsonObject found = focusedNode(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

std::optional<RunningApplication> focusedWindow()
{
    const QJsonObject node = focusedNode(QJsonDocument::fromJson(call(Message::GetTree)).object());
    if (node.isEmpty() || node.value(QLatin1String("type")).toString() != QLatin1String("con"))
        return std::nullopt; // a workspace or output has the focus: no window does
    RunningApplication app;
    app.pid = node.value(QLatin1String("pid")).toInteger();
    app.windowId = quint64(node.value(QLatin1String("id")).toInteger());
    app.wmClass = node.value(QLatin1String("app_id")).toString();
    if (app.wmClass.isEmpty()) // an X11 program under Xwayland
        app.wmClass = node.value(QLatin1String("window_properties"))
                          .toObject()
                          .value(QLatin1String("class"))
                          .toString();
    app.localizedName = app.wmClass;
    return app;
}

void focus(const RunningApplication& app)
{
    const QByteArray command =
        app.windowId ? QByteArray("[con_id=") + QByteArray::number(app.windowId) + "] focus"
                     : QByteArray("[pid=") + QByteArray::number(app.pid) + "] focus";
    call(Message::RunCommand, command);
}

} // namespace platform::wayland::sway
