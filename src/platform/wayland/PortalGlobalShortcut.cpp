// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalGlobalShortcut.h"

#include "platform/wayland/Portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>

namespace {

// The portal's a(sa{sv}): a shortcut's id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

namespace platform::wayland {

namespace {

PortalShortcuts shortcutsOf(const ShortcutBinding& binding)
{
    return {{binding.id,
             {{QStringLiteral("description"), binding.description},
              {QStringLiteral("preferred_trigger"), binding.preferredTrigger}}}};
}

// The trigger the desktop reports for our shortcut in a BindShortcuts or ListShortcuts
// result; empty when it names none.
QString triggerIn(const QVariantMap& results, const QString& id)
{
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (!value.canConvert<QDBusArgument>())
        return {};
    PortalShortcuts shortcuts;
    value.value<QDBusArgument>() >> shortcuts;
    for (const PortalShortcut& s : std::as_const(shortcuts)) {
        if (s.id == id)
            return s.properties.value(QStringLiteral("trigger_description")).toString();
    }
    return {};
}

} // namespace

PortalGlobalShortcut::PortalGlobalShortcut(Portal& portal, QString sessionToken,
                                           ShortcutBinding binding, QObject* parent)
    : QObject(parent), m_portal(portal), m_token(std::move(sessionToken)),
      m_binding(std::move(binding))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
}

PortalGlobalShortcut::~PortalGlobalShortcut()
{
    if (m_session.path().isEmpty())
        return;
    m_portal.bus().disconnect(QLatin1String(Portal::service), QLatin1String(Portal::path),
                              QLatin1String(interface), QStringLiteral("Activated"), this,
                              SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Closing the session releases the binding for this run; the desktop keeps its setting.
    m_portal.bus().call(
        QDBusMessage::createMethodCall(QLatin1String(Portal::service), m_session.path(),
                                       QStringLiteral("org.freedesktop.portal.Session"),
                                       QStringLiteral("Close")),
        QDBus::NoBlock);
}

void PortalGlobalShortcut::start(std::function<void()> fired,
                                 std::function<void(bool, const QString&)> ready)
{
    m_fired = std::move(fired);
    m_ready = std::move(ready);
    QVariantMap options{{QStringLiteral("session_handle_token"), m_token},
                        {QStringLiteral("shortcuts"), QVariant::fromValue(shortcutsOf(m_binding))}};
    // The answers may come after this object is gone (the shortcut moved to other keys).
    QPointer<PortalGlobalShortcut> self(this);
    m_portal.request(QLatin1String(interface), QStringLiteral("CreateSession"), {}, options,
                     [this, self](int response, const QVariantMap& results) {
                         if (!self)
                             return;
                         const QString handle =
                             results.value(QStringLiteral("session_handle")).toString();
                         if (response != 0 || handle.isEmpty()) {
                             finish(false, {});
                             return;
                         }
                         m_session = QDBusObjectPath(handle);
                         m_portal.bus().connect(
                             QLatin1String(Portal::service), QLatin1String(Portal::path),
                             QLatin1String(interface), QStringLiteral("Activated"), this,
                             SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
                         bind();
                     });
}

void PortalGlobalShortcut::bind()
{
    m_portal.request(
        QLatin1String(interface), QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(m_session), QVariant::fromValue(shortcutsOf(m_binding)), QString()},
        {},
        [this, self = QPointer<PortalGlobalShortcut>(this)](int response,
                                                            const QVariantMap& results) {
            if (!self)
                return;
            if (response == 0) {
                finish(true, triggerIn(results, m_binding.id));
                return;
            }
            // Desktops that took the shortcut from CreateSession may refuse to bind it again;
            // whether it stands is what ListShortcuts says.
            m_portal.request(QLatin1String(interface), QStringLiteral("ListShortcuts"),
                             {QVariant::fromValue(m_session)}, {},
                             [this, self](int response, const QVariantMap& results) {
                                 if (!self)
                                     return;
                                 const bool listed =
                                     response == 0 && results.contains(QStringLiteral("shortcuts"));
                                 finish(listed,
                                        listed ? triggerIn(results, m_binding.id) : QString());
                             });
        });
}

void PortalGlobalShortcut::finish(bool ok, const QString& trigger)
{
    if (auto ready = std::exchange(m_ready, nullptr))
        ready(ok, trigger);
}

void PortalGlobalShortcut::onActivated(const QDBusObjectPath& session, const QString& id,
                                       qulonglong, const QVariantMap&)
{
    if (session == m_session && id == m_binding.id && m_fired)
        m_fired();
}

} // namespace platform::wayland
