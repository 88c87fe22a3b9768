// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/AccessibleFrames.h"

#include "platform/atspi/AtspiBus.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace platform::wayland {

using atspi::ObjectRef;

namespace {

constexpr int kCallTimeoutMs = 500;
constexpr int kAddressTimeoutMs = 2000;

} // namespace

struct AccessibleFrames::State {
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
        const QDBusMessage reply =
            QDBusConnection::sessionBus().call(call, QDBus::Block, kAddressTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        busOpen = QDBusConnection::connectToBus(reply.arguments().first().toString(),
                                                QStringLiteral("quorvel-wayland-a11y"))
                      .isConnected();
        return busOpen;
    }

    // The call's first answer, or nothing on an error or no answer.
    QVariant call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QList<QVariant>& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(args);
        const QDBusMessage reply = bus().call(message, QDBus::Block, kCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().first()
                   : QVariant();
    }

    quint64 states(const ObjectRef& object)
    {
        const QVariant answer = call(object.service, object.path.path(), atspi::AccessibleInterface,
                                     QStringLiteral("GetState"));
        return answer.isValid() ? atspi::stateBits(answer) : 0;
    }

    QList<ObjectRef> children(const ObjectRef& object)
    {
        const QVariant answer = call(object.service, object.path.path(), atspi::AccessibleInterface,
                                     QStringLiteral("GetChildren"));
        return answer.isValid() ? atspi::objectList(answer) : QList<ObjectRef>();
    }

    QString name(const ObjectRef& object)
    {
        return call(object.service, object.path.path(), atspi::PropertiesInterface,
                    QStringLiteral("Get"), {atspi::AccessibleInterface, QStringLiteral("Name")})
            .value<QDBusVariant>()
            .variant()
            .toString();
    }

    qint64 pidOf(const QString& service)
    {
        return call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"),
                    QStringLiteral("GetConnectionUnixProcessID"), {service})
            .toLongLong();
    }

    RunningApplication describe(const ObjectRef& app, const ObjectRef& frame)
    {
        RunningApplication result;
        result.pid = pidOf(app.service);
        result.windowId = qHash(frame.service + frame.path.path());
        result.localizedName = name(app);
        if (result.localizedName.isEmpty())
            result.localizedName = name(frame);
        return result;
    }
};

AccessibleFrames::AccessibleFrames() : d(std::make_unique<State>()) {}

AccessibleFrames::~AccessibleFrames() = default;

std::optional<RunningApplication> AccessibleFrames::activeApplication()
{
    if (!d->openBus())
        return std::nullopt;
    const ObjectRef desktop{atspi::RegistryService, QDBusObjectPath(atspi::RootPath)};
    for (const ObjectRef& app : d->children(desktop)) {
        for (const ObjectRef& frame : d->children(app)) {
            if (!atspi::hasState(d->states(frame), ATSPI_STATE_ACTIVE))
                continue;
            const RunningApplication result = d->describe(app, frame);
            if (result.pid)
                d->frameOf.insert(result.pid, frame);
            return result;
        }
    }
    return std::nullopt;
}

bool AccessibleFrames::isActive(qint64 pid)
{
    const auto it = d->frameOf.constFind(pid);
    return it != d->frameOf.constEnd() && atspi::hasState(d->states(*it), ATSPI_STATE_ACTIVE);
}

} // namespace platform::wayland
