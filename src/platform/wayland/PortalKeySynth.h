// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeySynth.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <functional>

namespace platform::wayland {

class Portal;

// Synthetic keys through the RemoteDesktop portal, where the compositor offers no input
// protocol of its own (GNOME). The desktop asks the user once (KDE does not ask a program
// outside a sandbox); the consent is kept through the portal's restore token where the
// portal supports persistence, so later starts do not ask again.
class PortalKeySynth : public QObject, public KeySynth {
    Q_OBJECT
public:
    static constexpr const char* interface = "org.freedesktop.portal.RemoteDesktop";

    // restoreToken: the token a previous run was given (may be empty); saveToken receives
    // each new one.
    PortalKeySynth(Portal& portal, QString restoreToken,
                   std::function<void(const QString&)> saveToken, QObject* parent = nullptr);
    ~PortalKeySynth() override;

    // Opens the session (the consent, when the desktop asks); ready tells once whether keys
    // can be sent now.
    void start(std::function<void(bool ok)> ready = {});
    bool isStarted() const { return m_started; }

    // False before the session started or when the portal refused the keys.
    bool postControlChord(int keyCode) override;
    // Said once the desktop refused the keys (or the user did); empty while it may still
    // give them.
    QString unavailableReason() const override;

private:
    void finish(bool ok);
    bool notifyKey(int evdevKey, bool pressed);

    Portal& m_portal;
    QString m_restoreToken;
    std::function<void(const QString&)> m_saveToken;
    QDBusObjectPath m_session;
    bool m_started = false;
    bool m_refused = false;
    std::function<void(bool)> m_ready;
};

} // namespace platform::wayland
