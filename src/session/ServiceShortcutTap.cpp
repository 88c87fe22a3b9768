// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ServiceShortcutTap.h"

#include "platform/wayland/KGlobalAccelShortcut.h"
#include "platform/wayland/PortalGlobalShortcut.h"
#include "util/Log.h"

namespace platform {

using State = ShortcutStatus::State;

ServiceShortcutTap::ServiceShortcutTap(QList<BackendChoice::Shortcut> roads,
                                       wayland::Portal& portal,
                                       BackendChoice::CommandDesktop commandDesktop)
    : m_roads(std::move(roads)), m_portal(portal), m_commandDesktop(commandDesktop)
{}

ServiceShortcutTap::~ServiceShortcutTap() = default;

bool ServiceShortcutTap::start(std::function<bool(const KeyEvent&)> handler)
{
    m_handler = std::move(handler);
    m_started = true;
    ++m_generation;
    bindFrom(0);
    return m_status.state == State::Binding || m_status.state == State::Bound ||
           m_status.state == State::BoundOther;
}

void ServiceShortcutTap::setShortcut(QKeyCombination keys)
{
    if (shortcut::sameKeys(keys, m_keys) && (m_status.state == State::Bound || !m_started))
        return;
    m_keys = keys;
    if (!m_started)
        return;
    // The old binding goes: its session closes, its keys are let go.
    ++m_generation;
    m_portalShortcut.reset();
    m_kglobalaccel.reset();
    m_portalOtherKeys.reset();
    bindFrom(0);
}

void ServiceShortcutTap::bindFrom(qsizetype road)
{
    const int generation = m_generation;
    const QKeyCombination keys = m_keys;
    const auto fired = [this, keys] {
        if (m_handler)
            m_handler({keys.key(), shortcut::flagsOf(keys.keyboardModifiers())});
    };
    switch (m_roads.value(road, BackendChoice::Shortcut::BoundCommand)) {
    case BackendChoice::Shortcut::Portal: {
        wayland::ShortcutBinding binding;
        binding.preferredTrigger = shortcut::portalTrigger(keys);
        m_portalShortcut = std::make_unique<wayland::PortalGlobalShortcut>(
            m_portal, QStringLiteral("quorvel"), binding);
        setStatus({State::Binding, {}, {}, {}});
        m_portalShortcut->start(fired, [this, road, generation, keys](bool ok,
                                                                      const QString& trigger) {
            if (generation != m_generation)
                return;
            if (!ok) {
                util::logLine(QStringLiteral(
                    "❌ [Shortcut] The GlobalShortcuts portal did not bind the shortcut"));
                m_portalShortcut.reset();
                bindFrom(road + 1);
                return;
            }
            const auto described = shortcut::fromDescription(trigger);
            if (trigger.isEmpty() || !described || shortcut::sameKeys(*described, keys)) {
                bound(QStringLiteral("the desktop's GlobalShortcuts portal: ") +
                      (trigger.isEmpty() ? shortcut::portableText(keys) : trigger));
                return;
            }
            // The desktop kept keys of its own (Plasma 5.27 keeps those it first bound; a
            // desktop that asks the user takes the user's answer).
            util::logLine(QStringLiteral("⚠️ [Shortcut] The GlobalShortcuts portal bound %1, "
                                         "not %2")
                              .arg(trigger, shortcut::portableText(keys)));
            m_portalOtherKeys = trigger;
            bindFrom(road + 1);
        });
        return;
    }
    case BackendChoice::Shortcut::KGlobalAccel: {
        m_kglobalaccel = std::make_unique<wayland::KGlobalAccelShortcut>(keys.toCombined());
        if (m_kglobalaccel->start(fired)) {
            const QList<int> active = m_kglobalaccel->activeKeys();
            if (active.contains(keys.toCombined())) {
                // A portal binding of other keys is not needed any more.
                m_portalShortcut.reset();
                m_portalOtherKeys.reset();
                bound(QStringLiteral("KDE's global shortcuts"));
                return;
            }
        }
        m_kglobalaccel.reset();
        const QString holder = wayland::KGlobalAccelShortcut::holderOf(keys.toCombined());
        util::logLine(QStringLiteral("❌ [Shortcut] KDE's global shortcuts refused %1%2")
                          .arg(shortcut::portableText(keys),
                               holder.isEmpty() ? QString() : QStringLiteral(": ") + holder));
        if (m_portalOtherKeys)
            settle({State::BoundOther, {}, *m_portalOtherKeys, {}});
        else
            settle({State::Taken, holder, {}, {}});
        return;
    }
    case BackendChoice::Shortcut::BoundCommand:
    case BackendChoice::Shortcut::X11KeyGrab:
        if (m_portalOtherKeys) {
            settle({State::BoundOther, {}, *m_portalOtherKeys, {}});
            return;
        }
        util::logLine(boundCommandLogLine(m_commandDesktop, keys));
        setStatus({State::BindYourself, {}, {}, boundCommandHint(m_commandDesktop, keys)});
        return;
    }
}

void ServiceShortcutTap::bound(const QString& how)
{
    util::logLine(QStringLiteral("✅ [Shortcut] Bound through ") + how);
    setStatus({State::Bound, {}, {}, {}});
}

void ServiceShortcutTap::settle(ShortcutStatus status)
{
    if (status.state == State::BoundOther)
        util::logLine(QStringLiteral("⚠️ [Shortcut] Kept the desktop's binding: ") +
                      status.boundKeys);
    setStatus(std::move(status));
}

void ServiceShortcutTap::setStatus(ShortcutStatus status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    if (m_statusHandler)
        m_statusHandler();
}

} // namespace platform
