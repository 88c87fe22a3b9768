// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/KWinScripting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QThread>
#include <QWaitCondition>

namespace platform::wayland {

namespace {

constexpr int kScriptingTimeoutMs = 2000;
constexpr int kAnswerTimeoutMs = 1000;

} // namespace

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

KWinScripting::KWinScripting() = default;
KWinScripting::~KWinScripting() = default;

std::optional<RunningApplication> KWinScripting::activeWindow()
{
    if (!m_replies)
        m_replies = std::make_unique<KWinReplies>();
    const QString service = m_replies->service();
    if (service.isEmpty())
        return std::nullopt;
    const auto owner =
        QDBusConnection::sessionBus().interface()->serviceOwner(QStringLiteral("org.kde.KWin"));
    if (!owner.isValid())
        return std::nullopt;
    const quint64 cookie = m_replies->ask(owner.value());
    const QString script =
        QStringLiteral("const c = workspace.activeClient;\n"
                       "callDBus('%1', '%2', 'app.quorvel.KWinReply', 'report', '%3',\n"
                       "  c ? String(c.pid) : '0', c ? String(c.internalId) : '',\n"
                       "  c ? String(c.resourceClass) : '');\n")
            .arg(service, QLatin1String(KWinReplies::path))
            .arg(cookie);
    if (!run(script))
        return std::nullopt;
    const auto window = m_replies->wait(cookie, kAnswerTimeoutMs);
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

bool KWinScripting::activate(qint64 pid)
{
    return run(QStringLiteral("const clients = workspace.clientList();\n"
                              "for (let i = 0; i < clients.length; ++i) {\n"
                              "  if (clients[i].pid === %1) {\n"
                              "    workspace.activeClient = clients[i]; break; }\n"
                              "}\n")
                   .arg(pid));
}

bool KWinScripting::run(const QString& source)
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
        return session.call(m, QDBus::Block, kScriptingTimeoutMs);
    };
    scripting(QStringLiteral("unloadScript"), {plugin});
    const QDBusMessage loaded =
        scripting(QStringLiteral("loadScript"), {script.fileName(), plugin});
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
        loaded.arguments().first().toInt() < 0)
        return false;
    const int id = loaded.arguments().first().toInt();
    QDBusMessage runScript = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/%1").arg(id),
        QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    const bool ran = session.call(runScript, QDBus::Block, kScriptingTimeoutMs).type() ==
                     QDBusMessage::ReplyMessage;
    scripting(QStringLiteral("unloadScript"), {plugin});
    return ran;
}

} // namespace platform::wayland

#include "KWinScripting.moc"
