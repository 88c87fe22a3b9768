// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandWorkspace.h"

#include "platform/linux/AtspiBus.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QWaitCondition>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::wayland {

using atspi::ObjectRef;

namespace {

constexpr int kCallTimeoutMs = 500;
// How long the compositor gets to give the focus back after the popup hid.
constexpr int kRefocusWaitMs = 400;

// ---- sway's IPC: "i3-ipc", payload length and type (native byte order), then JSON. ----

// The socket is a plain Unix one, not a QLocalSocket: Qt Network (and the Kerberos and proxy
// libraries it brings) would otherwise be loaded into every Quorvel for these few calls.
class SwaySocket {
public:
    explicit SwaySocket(const QByteArray& path)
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
    ~SwaySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SwaySocket(const SwaySocket&) = delete;
    SwaySocket& operator=(const SwaySocket&) = delete;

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

QByteArray swayMessage(SwaySocket& socket, quint32 type, const QByteArray& payload)
{
    QByteArray message("i3-ipc");
    const quint32 header[2] = {quint32(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    if (!socket.writeAll(message, QDeadlineTimer(kCallTimeoutMs)))
        return {};
    QByteArray reply;
    const QDeadlineTimer deadline(1000);
    if (!socket.readUntil(reply, 14, deadline) || !reply.startsWith("i3-ipc"))
        return {};
    quint32 length = 0;
    std::memcpy(&length, reply.constData() + 6, sizeof length);
    socket.readUntil(reply, 14 + qsizetype(length), deadline);
    return reply.size() >= 14 + qsizetype(length) ? reply.mid(14, length) : QByteArray();
}

QByteArray swayCall(quint32 type, const QByteArray& payload)
{
    SwaySocket socket(QFile::encodeName(qEnvironmentVariable("SWAYSOCK")));
    if (!socket.isConnected())
        return {};
    return swayMessage(socket, type, payload);
}

QJsonObject focusedSwayNode(const QJsonObject& node)
{
    if (node.value(QLatin1String("focused")).toBool())
        return node;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
            QJsonObject found = focusedSwayNode(child.toObject());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// Where KWin's scripts report back: an object on a bus connection of its own, served by a
// thread of its own, so the answer arrives while the main thread waits for it.
class KWinReplies : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.quorvel.KWinReply")
public:
    static constexpr const char* path = "/app/quorvel/KWinReply";

    struct Window {
        qint64 pid = 0;
        QString caption;
        QString resourceClass;
    };

    KWinReplies()
    {
        m_thread.setObjectName(QStringLiteral("KWin replies"));
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this] {
            QDBusConnection bus = QDBusConnection::connectToBus(
                QDBusConnection::SessionBus, QStringLiteral("quorvel-kwin-replies"));
            if (bus.registerObject(QLatin1String(path), this,
                                   QDBusConnection::ExportScriptableSlots)) {
                QMutexLocker lock(&m_mutex);
                m_service = bus.baseService();
            }
            m_ready.release();
        });
        m_ready.tryAcquire(1, 3000);
    }
    ~KWinReplies() override
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                QDBusConnection(QStringLiteral("quorvel-kwin-replies"))
                    .unregisterObject(QLatin1String(path));
            },
            Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus(QStringLiteral("quorvel-kwin-replies"));
        m_thread.quit();
        m_thread.wait();
    }

    QString service() const
    {
        QMutexLocker lock(&m_mutex);
        return m_service;
    }
    // A fresh number for each question, so that a late answer to an earlier one is not taken;
    // kwin: the bus name KWin answers from, the only sender taken.
    quint64 ask(const QString& kwin)
    {
        QMutexLocker lock(&m_mutex);
        m_answer.reset();
        m_kwin = kwin;
        m_cookie = QRandomGenerator::system()->generate64() >> 1;
        return m_cookie;
    }
    std::optional<Window> wait(quint64 cookie, int timeoutMs)
    {
        QMutexLocker lock(&m_mutex);
        const QDeadlineTimer deadline(timeoutMs);
        while (!m_answer && m_answeredCookie != cookie) {
            if (!m_answered.wait(&m_mutex, deadline))
                return std::nullopt;
        }
        return m_answeredCookie == cookie ? m_answer : std::nullopt;
    }

public Q_SLOTS:
    // Every argument is text: KWin's scripts hand numbers over as doubles.
    // caption carries KWin's internal id of the window.
    Q_SCRIPTABLE void report(const QString& cookie, const QString& pid, const QString& caption,
                             const QString& resourceClass)
    {
        QMutexLocker lock(&m_mutex);
        // Any program on the session bus can call this: only KWin is believed.
        if (!calledFromDBus() || m_kwin.isEmpty() || message().service() != m_kwin)
            return;
        m_answeredCookie = cookie.toULongLong();
        if (m_answeredCookie == m_cookie)
            m_answer = Window{qint64(pid.toDouble()), caption, resourceClass};
        m_answered.wakeAll();
    }

private:
    QThread m_thread;
    QSemaphore m_ready;
    mutable QMutex m_mutex;
    QWaitCondition m_answered;
    QString m_service;
    QString m_kwin;
    quint64 m_cookie = 0;
    quint64 m_answeredCookie = 0;
    std::optional<Window> m_answer;
};

} // namespace

struct WaylandWorkspace::State {
    Control control = Control::None;
    bool busOpen = false;
    // The frame found active for each process, to check it again on activation.
    QHash<qint64, ObjectRef> frameOf;

    QDBusConnection bus() const { return QDBusConnection(QStringLiteral("quorvel-wayland-a11y")); }

    bool openBus()
    {
        if (busOpen && bus().isConnected())
            return true;
        QDBusMessage call =
            QDBusMessage::createMethodCall(atspi::StatusService, atspi::StatusPath,
                                           atspi::StatusService, QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        busOpen = QDBusConnection::connectToBus(reply.arguments().first().toString(),
                                                QStringLiteral("quorvel-wayland-a11y"))
                      .isConnected();
        return busOpen;
    }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QList<QVariant>& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(args);
        return bus().call(message, QDBus::Block, kCallTimeoutMs);
    }

    quint64 states(const ObjectRef& object)
    {
        const QDBusMessage reply = call(object.service, object.path.path(),
                                        atspi::AccessibleInterface, QStringLiteral("GetState"));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? atspi::stateBits(reply.arguments().first())
                   : 0;
    }

    QList<ObjectRef> children(const ObjectRef& object)
    {
        const QDBusMessage reply = call(object.service, object.path.path(),
                                        atspi::AccessibleInterface, QStringLiteral("GetChildren"));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? atspi::objectList(reply.arguments().first())
                   : QList<ObjectRef>();
    }

    QString name(const ObjectRef& object)
    {
        const QDBusMessage reply =
            call(object.service, object.path.path(), atspi::PropertiesInterface,
                 QStringLiteral("Get"), {atspi::AccessibleInterface, QStringLiteral("Name")});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first().value<QDBusVariant>().variant().toString()
                   : QString();
    }

    qint64 pidOf(const QString& service)
    {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("GetConnectionUnixProcessID"), {service});
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first().toLongLong()
                   : 0;
    }

    std::optional<RunningApplication> fromAccessibility()
    {
        if (!openBus())
            return std::nullopt;
        const ObjectRef desktop{atspi::RegistryService, QDBusObjectPath(atspi::RootPath)};
        for (const ObjectRef& app : children(desktop)) {
            for (const ObjectRef& frame : children(app)) {
                if (!atspi::hasState(states(frame), ATSPI_STATE_ACTIVE))
                    continue;
                RunningApplication result;
                result.pid = pidOf(app.service);
                result.windowId = qHash(frame.service + frame.path.path());
                result.localizedName = name(app);
                if (result.localizedName.isEmpty())
                    result.localizedName = name(frame);
                if (result.pid)
                    frameOf.insert(result.pid, frame);
                return result;
            }
        }
        return std::nullopt;
    }

    std::optional<RunningApplication> fromSway()
    {
        const QJsonObject node =
            focusedSwayNode(QJsonDocument::fromJson(swayCall(4 /* GET_TREE */, {})).object());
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

    bool isActive(qint64 pid)
    {
        const auto it = frameOf.constFind(pid);
        return it != frameOf.constEnd() && atspi::hasState(states(*it), ATSPI_STATE_ACTIVE);
    }

    std::unique_ptr<KWinReplies> kwinReplies;

    // KWin's scripting: a script that activates the first window of the process.
    bool activateWithKWin(qint64 pid)
    {
        return runKWinScript(QStringLiteral("const clients = workspace.clientList();\n"
                                            "for (let i = 0; i < clients.length; ++i) {\n"
                                            "  if (clients[i].pid === %1) {\n"
                                            "    workspace.activeClient = clients[i]; break; }\n"
                                            "}\n")
                                 .arg(pid));
    }

    // The active window as KWin knows it, which covers programs the accessibility bus does
    // not (terminals such as foot, X11 programs).
    std::optional<RunningApplication> fromKWin()
    {
        if (!kwinReplies)
            kwinReplies = std::make_unique<KWinReplies>();
        const QString service = kwinReplies->service();
        if (service.isEmpty())
            return std::nullopt;
        const auto owner =
            QDBusConnection::sessionBus().interface()->serviceOwner(QStringLiteral("org.kde.KWin"));
        if (!owner.isValid())
            return std::nullopt;
        const quint64 cookie = kwinReplies->ask(owner.value());
        const QString script =
            QStringLiteral("const c = workspace.activeClient;\n"
                           "callDBus('%1', '%2', 'app.quorvel.KWinReply', 'report', '%3',\n"
                           "  c ? String(c.pid) : '0', c ? String(c.internalId) : '',\n"
                           "  c ? String(c.resourceClass) : '');\n")
                .arg(service, QLatin1String(KWinReplies::path))
                .arg(cookie);
        if (!runKWinScript(script))
            return std::nullopt;
        const auto window = kwinReplies->wait(cookie, 1000);
        if (!window || window->pid <= 0)
            return std::nullopt;
        RunningApplication app;
        app.pid = window->pid;
        // KWin's own id of the window, so that another window of the same program is told apart.
        app.windowId = qHash(window->caption);
        app.wmClass = window->resourceClass;
        app.localizedName = window->resourceClass;
        return app;
    }

    bool runKWinScript(const QString& source)
    {
        QTemporaryFile script(QDir::tempPath() + QStringLiteral("/quorvel-kwin-XXXXXX.js"));
        if (!script.open())
            return false;
        script.write(source.toUtf8());
        script.flush();
        QDBusConnection session = QDBusConnection::sessionBus();
        const QString plugin = QFileInfo(script.fileName()).completeBaseName();
        auto scripting = [&](const QString& method, const QList<QVariant>& args) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                QStringLiteral("org.kde.kwin.Scripting"), method);
            m.setArguments(args);
            return session.call(m, QDBus::Block, 2000);
        };
        scripting(QStringLiteral("unloadScript"), {plugin});
        const QDBusMessage loaded =
            scripting(QStringLiteral("loadScript"), {script.fileName(), plugin});
        if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
            loaded.arguments().first().toInt() < 0)
            return false;
        const int id = loaded.arguments().first().toInt();
        QDBusMessage run = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/%1").arg(id),
            QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
        const bool ran = session.call(run, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
        scripting(QStringLiteral("unloadScript"), {plugin});
        return ran;
    }
};

WaylandWorkspace::WaylandWorkspace() : d(std::make_unique<State>())
{
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        d->control = Control::Sway;
    else if (QDBusConnection::sessionBus().isConnected() &&
             QDBusConnection::sessionBus().interface()->isServiceRegistered(
                 QStringLiteral("org.kde.KWin")))
        d->control = Control::KWin;
}

WaylandWorkspace::~WaylandWorkspace() = default;

WaylandWorkspace::Control WaylandWorkspace::control() const
{
    return d->control;
}

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication()
{
    std::optional<RunningApplication> app;
    if (d->control == Control::Sway)
        app = d->fromSway();
    else if (d->control == Control::KWin)
        app = d->fromKWin();
    // The accessibility bus also names programs sway does not know as such, and gives a
    // name where sway only has an app id.
    if (!app || app->pid == 0) {
        app = d->fromAccessibility();
    } else if (const auto accessible = d->fromAccessibility();
               accessible && accessible->pid == app->pid) {
        if (!accessible->localizedName.isEmpty())
            app->localizedName = accessible->localizedName;
    }
    if (!app)
        return std::nullopt;
    if (app->localizedName.isEmpty() && app->pid)
        app->localizedName = processName(app->pid);
    app->isTerminal = app->pid && holdsPseudoTerminalMaster(app->pid);
    return app;
}

void WaylandWorkspace::activate(const RunningApplication& app)
{
    if (d->control == Control::Sway) {
        const QByteArray command =
            app.windowId ? QByteArray("[con_id=") + QByteArray::number(app.windowId) + "] focus"
                         : QByteArray("[pid=") + QByteArray::number(app.pid) + "] focus";
        swayCall(0 /* RUN_COMMAND */, command);
        return;
    }
    if (!app.pid)
        return;
    // Compositors give the focus back to the window under the popup when it hides.
    const QDeadlineTimer deadline(kRefocusWaitMs);
    while (!d->isActive(app.pid) && !deadline.hasExpired())
        QThread::msleep(20);
    if (d->isActive(app.pid))
        return;
    if (d->control == Control::KWin)
        d->activateWithKWin(app.pid);
}

void WaylandWorkspace::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool WaylandWorkspace::holdsPseudoTerminalMaster(qint64 pid)
{
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QFileInfoList entries =
        fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fd : entries) {
        const QString target = fd.symLinkTarget();
        if (target == QLatin1String("/dev/ptmx") || target == QLatin1String("/dev/pts/ptmx"))
            return true;
    }
    return false;
}

} // namespace platform::wayland

#include "WaylandWorkspace.moc"
