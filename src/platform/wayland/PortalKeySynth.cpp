// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/PortalKeySynth.h"

#include "platform/KeyboardTap.h"
#include "platform/wayland/Portal.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include <linux/input-event-codes.h>

namespace platform::wayland {

namespace {

constexpr uint kKeyboard = 1;            // device types: keyboard only
constexpr uint kPersistUntilRevoked = 2; // keep the consent across runs

} // namespace

PortalKeySynth::PortalKeySynth(Portal& portal, QString restoreToken,
                               std::function<void(const QString&)> saveToken, QObject* parent)
    : QObject(parent), m_portal(portal), m_restoreToken(std::move(restoreToken)),
      m_saveToken(std::move(saveToken))
{}

PortalKeySynth::~PortalKeySynth()
{
    if (m_session.path().isEmpty())
        return;
    m_portal.bus().call(
        QDBusMessage::createMethodCall(QLatin1String(Portal::service), m_session.path(),
                                       QStringLiteral("org.freedesktop.portal.Session"),
                                       QStringLiteral("Close")),
        QDBus::NoBlock);
}

void PortalKeySynth::start(std::function<void(bool)> ready)
{
    m_ready = std::move(ready);
    const QString iface = QLatin1String(interface);
    m_portal.request(
        iface, QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), QStringLiteral("quorvel_keys")}},
        [this, iface](int response, const QVariantMap& results) {
            const QString handle = results.value(QStringLiteral("session_handle")).toString();
            if (response != 0 || handle.isEmpty())
                return finish(false);
            m_session = QDBusObjectPath(handle);
            QVariantMap devices{{QStringLiteral("types"), kKeyboard}};
            // Persistence arrived with version 2 of the interface.
            if (m_portal.interfaceVersion(iface) >= 2) {
                devices.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
                if (!m_restoreToken.isEmpty())
                    devices.insert(QStringLiteral("restore_token"), m_restoreToken);
            }
            m_portal.request(
                iface, QStringLiteral("SelectDevices"), {QVariant::fromValue(m_session)}, devices,
                [this, iface](int response, const QVariantMap&) {
                    if (response != 0)
                        return finish(false);
                    m_portal.request(
                        iface, QStringLiteral("Start"), {QVariant::fromValue(m_session), QString()},
                        {},
                        [this](int response, const QVariantMap& results) {
                            const QString token =
                                results.value(QStringLiteral("restore_token")).toString();
                            if (!token.isEmpty() && token != m_restoreToken) {
                                m_restoreToken = token;
                                if (m_saveToken)
                                    m_saveToken(token);
                            }
                            const uint types = results.value(QStringLiteral("devices")).toUInt();
                            finish(response == 0 && (types & kKeyboard));
                        },
                        // The user may take a while to answer the consent dialog.
                        120000);
                });
        });
}

void PortalKeySynth::finish(bool ok)
{
    m_started = ok;
    m_refused = !ok;
    if (auto ready = std::exchange(m_ready, nullptr))
        ready(ok);
}

QString PortalKeySynth::unavailableReason() const
{
    if (!m_refused)
        return {};
    return QCoreApplication::translate("PortalKeySynth",
                                       "The desktop did not let Quorvel send Ctrl+C and Ctrl+V, so "
                                       "it reads and replaces text only where the program offers "
                                       "it to assistive technologies.");
}

bool PortalKeySynth::notifyKey(int evdevKey, bool pressed)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(Portal::service), QLatin1String(Portal::path), QLatin1String(interface),
        QStringLiteral("NotifyKeyboardKeycode"));
    call << QVariant::fromValue(m_session) << QVariantMap() << evdevKey << uint(pressed ? 1 : 0);
    const QDBusMessage reply = m_portal.bus().call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool PortalKeySynth::postControlChord(int keyCode)
{
    if (!m_started)
        return false;
    const int key = keyCode == keys::KeyC   ? KEY_C
                    : keyCode == keys::KeyV ? KEY_V
                    : keyCode == keys::KeyA ? KEY_A
                                            : 0;
    if (!key)
        return false;
    bool ok = notifyKey(KEY_LEFTCTRL, true);
    ok = ok && notifyKey(key, true);
    ok = notifyKey(key, false) && ok;
    ok = notifyKey(KEY_LEFTCTRL, false) && ok;
    return ok;
}

} // namespace platform::wayland
