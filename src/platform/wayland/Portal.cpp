// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/Portal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <QTimer>
#include <QXmlStreamReader>
#include <memory>

namespace platform::wayland {

namespace {

// Receives one Response and hands it on, once.
class ResponseSink : public QObject {
    Q_OBJECT
public:
    ResponseSink(QDBusConnection bus, QString path, Portal::Done done)
        : m_bus(std::move(bus)), m_path(std::move(path)), m_done(std::move(done))
    {
        m_bus.connect(QLatin1String(Portal::service), m_path,
                      QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                      this, SLOT(onResponse(uint, QVariantMap)));
    }
    void finish(int response, const QVariantMap& results)
    {
        if (!m_done)
            return;
        m_bus.disconnect(QLatin1String(Portal::service), m_path,
                         QStringLiteral("org.freedesktop.portal.Request"),
                         QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
        auto done = std::move(m_done);
        m_done = nullptr;
        deleteLater();
        done(response, results);
    }

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results) { finish(int(response), results); }

private:
    QDBusConnection m_bus;
    QString m_path;
    Portal::Done m_done;
};

} // namespace

Portal::Portal(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

int Portal::interfaceVersion(const QString& interface, int timeoutMs) const
{
    if (!m_bus.isConnected())
        return 0;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(service), QLatin1String(path),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().first().value<QDBusVariant>().variant().toInt();
}

QString Portal::requestPath(const QString& token) const
{
    QString sender = m_bus.baseService();
    sender.remove(0, 1); // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void Portal::request(const QString& interface, const QString& method, QVariantList args,
                     QVariantMap options, Done done, int timeoutMs)
{
    const QString token = QStringLiteral("quorvel_%1_%2")
                              .arg(++m_counter)
                              .arg(QRandomGenerator::global()->generate(), 0, 16);
    options.insert(QStringLiteral("handle_token"), token);
    // Subscribed before the call, so that an answer that comes at once is not missed.
    auto* sink = new ResponseSink(m_bus, requestPath(token), std::move(done));
    QTimer::singleShot(timeoutMs, sink, [sink] { sink->finish(-1, {}); });

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       interface, method);
    args.append(options);
    call.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs), sink);
    connect(watcher, &QDBusPendingCallWatcher::finished, sink, [sink, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            sink->finish(-1, {});
    });
}

} // namespace platform::wayland

#include "Portal.moc"
