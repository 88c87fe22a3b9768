// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/KeyboardTap.h"
#include "platform/Shortcut.h"
#include "session/BackendChoice.h"

#include <memory>
#include <optional>

namespace platform {

namespace wayland {
class KGlobalAccelShortcut;
class Portal;
class PortalGlobalShortcut;
} // namespace wayland

// The global shortcut as a desktop service reports it (the GlobalShortcuts portal, KDE's
// kglobalaccel), handed on as the key press it stands for, so the shortcut logic above is the
// same as with the X11 key grab. The roads are tried in turn: one that does not bind, or binds
// other keys than those asked for, hands on to the next one, down to the bound command and its
// hint. When no later road binds the keys asked for, the first one that bound other keys stays,
// and the status says which keys the desktop bound.
class ServiceShortcutTap final : public KeyboardTap {
public:
    ServiceShortcutTap(QList<BackendChoice::Shortcut> roads, wayland::Portal& portal,
                       BackendChoice::CommandDesktop commandDesktop);
    ~ServiceShortcutTap() override;

    bool start(std::function<bool(const KeyEvent&)> handler) override;
    void setShortcut(QKeyCombination keys) override;
    // The desktop holds the keys; what it reports while Settings records is ignored above.
    void setSuspended(bool) override {}
    ShortcutStatus status() const override { return m_status; }
    void setStatusHandler(std::function<void()> handler) override
    {
        m_statusHandler = std::move(handler);
    }

private:
    void bindFrom(qsizetype road);
    void bound(const QString& how);
    void settle(ShortcutStatus status);
    void setStatus(ShortcutStatus status);

    const QList<BackendChoice::Shortcut> m_roads;
    wayland::Portal& m_portal;
    const BackendChoice::CommandDesktop m_commandDesktop;
    QKeyCombination m_keys = shortcut::defaultKeys();
    std::function<bool(const KeyEvent&)> m_handler;
    std::function<void()> m_statusHandler;
    ShortcutStatus m_status;
    bool m_started = false;
    int m_generation = 0; // bumped by each new binding: late answers of an old one are dropped
    std::unique_ptr<wayland::PortalGlobalShortcut> m_portalShortcut;
    std::unique_ptr<wayland::KGlobalAccelShortcut> m_kglobalaccel;
    std::optional<QString> m_portalOtherKeys; // the portal bound these instead
};

} // namespace platform
