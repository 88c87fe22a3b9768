// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The backend's calls on the accessibility bus: its switch, its connection, and the few
// Accessible calls every other part is built from.

#include "platform/atspi/AtspiBus.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <algorithm>

namespace platform {

using namespace atspi;

namespace atspi {

QDBusArgument& operator<<(QDBusArgument& arg, const ObjectRef& ref)
{
    arg.beginStructure();
    arg << ref.service << ref.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ObjectRef& ref)
{
    arg.beginStructure();
    arg >> ref.service >> ref.path;
    arg.endStructure();
    return arg;
}

int codeOfError(const QString& name)
{
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
        name == QLatin1String("org.freedesktop.DBus.Error.TimedOut"))
        return ax::CannotComplete;
    // GTK 4 answers for an object it no longer has with UnknownMethod on its path.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return ax::InvalidElement;
    return ax::Failure;
}

quint64 stateBits(const QVariant& value)
{
    const QList<uint> words = qdbus_cast<QList<uint>>(value);
    return words.size() >= 2 ? (quint64(words[1]) << 32) | words[0]
                             : (words.isEmpty() ? 0 : words[0]);
}

bool hasState(quint64 bits, AtspiStateType state)
{
    return bits & (quint64(1) << int(state));
}

QList<ObjectRef> objectList(const QVariant& value)
{
    return qdbus_cast<QList<ObjectRef>>(value);
}

} // namespace atspi

std::optional<bool> AtspiAccessibility::Private::readEnabled()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return std::nullopt;
    if (!watching) {
        watching = session.connect(StatusService, StatusPath, PropertiesInterface,
                                   QStringLiteral("PropertiesChanged"), &watch,
                                   SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    QDBusMessage get = QDBusMessage::createMethodCall(StatusService, StatusPath,
                                                      PropertiesInterface, QStringLiteral("Get"));
    get << StatusInterface << QStringLiteral("IsEnabled");
    const QDBusMessage reply = session.call(get, QDBus::Block, StatusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const bool enabled = reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    watch.enabled = enabled;
    return enabled;
}

bool AtspiAccessibility::Private::writeEnabled(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(StatusService, StatusPath,
                                                      PropertiesInterface, QStringLiteral("Set"));
    set << StatusInterface << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(set, QDBus::Block, StatusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool AtspiAccessibility::Private::busEnabled()
{
    if (watching && watch.enabled)
        return *watch.enabled;
    return readEnabled().value_or(false);
}

bool AtspiAccessibility::Private::openBus()
{
    if (busOpen && bus().isConnected())
        return true;
    if (busOpen)
        QDBusConnection::disconnectFromBus(BusConnectionName);
    busOpen = false;
    const QDBusMessage get = QDBusMessage::createMethodCall(
        StatusService, StatusPath, StatusService, QStringLiteral("GetAddress"));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, StatusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QString address = reply.arguments().constFirst().toString();
    if (address.isEmpty())
        return false;
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QList<ObjectRef>>();
    busOpen = QDBusConnection::connectToBus(address, BusConnectionName).isConnected();
    if (!busOpen)
        QDBusConnection::disconnectFromBus(BusConnectionName);
    return busOpen;
}

Reply AtspiAccessibility::Private::call(const QString& service, const QString& path,
                                        const QString& interface, const QString& method,
                                        const QList<QVariant>& arguments)
{
    Reply result;
    int timeout = CallTimeoutMs;
    if (!budget.isForever()) {
        const qint64 left = budget.remainingTime();
        if (left <= 0) {
            result.code = ax::CannotComplete;
            return result;
        }
        timeout = int(std::min<qint64>(timeout, left));
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Block, not BlockWithGui: no other work of Quorvel runs while a program is asked.
    const QDBusMessage reply = bus().call(message, QDBus::Block, timeout);
    if (reply.type() == QDBusMessage::ReplyMessage)
        result.arguments = reply.arguments();
    else
        result.code = reply.type() == QDBusMessage::ErrorMessage ? codeOfError(reply.errorName())
                                                                 : ax::Failure;
    return result;
}

Reply AtspiAccessibility::Private::property(const ObjectRef& object, const QString& interface,
                                            const QString& name)
{
    Reply reply = call(object.service, object.path.path(), PropertiesInterface,
                       QStringLiteral("Get"), {interface, name});
    if (reply.ok())
        reply.arguments = {reply.first().value<QDBusVariant>().variant()};
    return reply;
}

Reply AtspiAccessibility::Private::states(const ObjectRef& object, quint64* bits)
{
    Reply reply =
        call(object.service, object.path.path(), AccessibleInterface, QStringLiteral("GetState"));
    *bits = reply.ok() ? stateBits(reply.first()) : 0;
    return reply;
}

Reply AtspiAccessibility::Private::children(const ObjectRef& object, QList<ObjectRef>* out)
{
    Reply reply = call(object.service, object.path.path(), AccessibleInterface,
                       QStringLiteral("GetChildren"));
    *out = reply.ok() ? objectList(reply.first()) : QList<ObjectRef>();
    return reply;
}

Reply AtspiAccessibility::Private::interfaces(const ObjectRef& object, QStringList* out)
{
    Reply reply = call(object.service, object.path.path(), AccessibleInterface,
                       QStringLiteral("GetInterfaces"));
    *out = reply.ok() ? reply.first().toStringList() : QStringList();
    return reply;
}

int AtspiAccessibility::Private::describe(AtspiElement& element)
{
    if (!element.role) {
        const Reply role = call(element.object.service, element.object.path.path(),
                                AccessibleInterface, QStringLiteral("GetRole"));
        if (!role.ok())
            return role.code;
        element.role = role.first().toUInt();
    }
    if (!element.interfaces) {
        QStringList offered;
        const Reply listed = interfaces(element.object, &offered);
        if (!listed.ok())
            return listed.code;
        element.interfaces = offered;
    }
    return ax::Success;
}

} // namespace platform
