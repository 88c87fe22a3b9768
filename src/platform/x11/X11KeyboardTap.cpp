// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/X11KeyboardTap.h"

#include "platform/x11/X11Connection.h"
#include "util/Log.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace platform {

namespace {

// The modifier bit Num Lock sits on (usually Mod2); 0 when no modifier carries it.
unsigned int numLockMask(Display* display)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map && numLock != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
                    mask = 1u << modifier;
                    break;
                }
            }
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

uint64_t flagsFromState(unsigned int state, unsigned int numLock)
{
    uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= keys::FlagShift;
    if (state & ControlMask)
        flags |= keys::FlagControl;
    if (state & Mod1Mask)
        flags |= keys::FlagOption;
    if (state & Mod4Mask)
        flags |= keys::FlagCommand;
    if (state & LockMask)
        flags |= keys::FlagCapsLock;
    if (numLock != 0 && (state & numLock))
        flags |= keys::FlagNumPad;
    return flags;
}

unsigned int modifierMask(Qt::KeyboardModifiers modifiers)
{
    unsigned int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        mask |= Mod4Mask;
    return mask;
}

} // namespace

X11KeyboardTap::X11KeyboardTap() : m_connection(x11::Connection::shared()) {}

X11KeyboardTap::~X11KeyboardTap()
{
    if (!m_connection)
        return;
    if (m_listener != 0)
        m_connection->removeListener(m_listener);
    ungrab();
}

bool X11KeyboardTap::start(std::function<bool(const KeyEvent&)> handler)
{
    if (!m_connection)
        return false;
    m_handler = std::move(handler);
    m_started = true;
    if (m_listener == 0)
        m_listener = m_connection->addListener([this](XEvent& event) { handleEvent(event); });
    const bool grabbed = !m_grabs.empty() || (!m_suspended && grab());
    m_connection->scheduleDispatch();
    return grabbed;
}

void X11KeyboardTap::setShortcut(QKeyCombination keys)
{
    if (shortcut::sameKeys(keys, m_keys) && (!m_grabs.empty() || !m_started))
        return;
    m_keys = keys;
    if (!m_started || !m_connection)
        return;
    ungrab();
    if (!m_suspended)
        grab();
}

void X11KeyboardTap::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (!m_started || !m_connection)
        return;
    if (suspended)
        ungrab();
    else
        grab();
}

bool X11KeyboardTap::grab()
{
    Display* display = m_connection->display();
    // The key as the layout writes it, as the desktops' own shortcuts do; a layout without
    // that symbol (a Cyrillic one) has the letter where a US keyboard has it.
    const QByteArray name = shortcut::keysymName(m_keys).toLatin1();
    const KeySym symbol = name.isEmpty() ? NoSymbol : XStringToKeysym(name.constData());
    m_keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (m_keycode == 0) {
        const QByteArray position = shortcut::usPosition(m_keys).toLatin1();
        if (!position.isEmpty())
            m_keycode = m_connection->keycodeAtPosition(position.constData());
    }
    if (m_keycode == 0) {
        setStatus({ShortcutStatus::State::Off, {}, {}, {}});
        return false;
    }
    m_numLockMask = numLockMask(display);

    // A passive grab matches the modifier state exactly, so Caps Lock and Num Lock each
    // need their own.
    const unsigned int base = modifierMask(m_keys.keyboardModifiers());
    std::vector<unsigned int> combinations = {base, base | LockMask};
    if (m_numLockMask != 0 && !(base & m_numLockMask)) {
        combinations.push_back(base | m_numLockMask);
        combinations.push_back(base | LockMask | m_numLockMask);
    }
    for (const unsigned int modifiers : combinations) {
        // Another client holding the combination answers BadAccess, asynchronously.
        x11::ErrorTrap trap(display);
        XGrabKey(display, m_keycode, modifiers, m_connection->root(), False, GrabModeAsync,
                 GrabModeAsync);
        if (trap.sync() == 0)
            m_grabs.push_back({m_keycode, modifiers});
        else if (modifiers == base)
            break;
    }
    // Without the plain combination the keys as the user presses them reach the other
    // program: the shortcut is not ours, whatever lock-key variants were left.
    if (m_grabs.empty() || m_grabs.front().modifiers != base) {
        ungrab();
        util::logLine(QStringLiteral("❌ [Shortcut] Another X client holds %1")
                          .arg(shortcut::portableText(m_keys)));
        setStatus({ShortcutStatus::State::Taken, {}, {}, {}});
        return false;
    }
    util::logLine(QStringLiteral("✅ [Shortcut] Grabbed %1 on the X server")
                      .arg(shortcut::portableText(m_keys)));
    setStatus({ShortcutStatus::State::Bound, {}, {}, {}});
    return true;
}

void X11KeyboardTap::ungrab()
{
    Display* display = m_connection->display();
    x11::ErrorTrap trap(display);
    for (const Grab& grab : m_grabs)
        XUngrabKey(display, grab.keycode, grab.modifiers, m_connection->root());
    m_grabs.clear();
}

void X11KeyboardTap::setStatus(ShortcutStatus status)
{
    if (status == m_status)
        return;
    m_status = std::move(status);
    if (m_statusHandler)
        m_statusHandler();
}

void X11KeyboardTap::handleEvent(XEvent& event)
{
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        // The key or Num Lock may have moved: grab afresh, if we held a grab at all.
        if (event.xmapping.request != MappingPointer && !m_grabs.empty()) {
            ungrab();
            grab();
        }
        return;
    }
    if (event.type != KeyPress || int(event.xkey.keycode) != m_keycode || m_grabs.empty() ||
        !m_handler)
        return;
    KeyEvent keyEvent;
    keyEvent.key = m_keys.key();
    keyEvent.flags = flagsFromState(event.xkey.state, m_numLockMask);
    m_handler(keyEvent); // swallowed either way: see the class comment
}

} // namespace platform
