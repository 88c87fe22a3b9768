// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/x11/XTestKeySynth.h"

#include "platform/KeyboardTap.h"
#include "platform/x11/X11Connection.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace platform {

namespace {

bool isLockKey(KeySym keysym)
{
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock ||
           keysym == XK_Scroll_Lock;
}

// Lets go of every modifier key that is down (Control and Alt from the shortcut, Shift,
// Super, AltGr…), so the chord carries Control alone. Lock keys keep their state.
void releaseHeldModifiers(Display* display)
{
    char pressed[32];
    XQueryKeymap(display, pressed);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex)
            continue;
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
            if (keycode == 0 || !(pressed[keycode / 8] & (1 << (keycode % 8))))
                continue;
            if (isLockKey(XkbKeycodeToKeysym(display, keycode, 0, 0)))
                continue;
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
            pressed[keycode / 8] &= char(~(1 << (keycode % 8))); // listed under two modifiers
        }
    }
    XFreeModifiermap(map);
}

} // namespace

XTestKeySynth::XTestKeySynth() : m_connection(x11::Connection::shared()) {}

XTestKeySynth::~XTestKeySynth() = default;

bool XTestKeySynth::postControlChord(int keyCode)
{
    if (!m_connection || (keyCode != keys::KeyC && keyCode != keys::KeyV && keyCode != keys::KeyA))
        return false;
    Display* display = m_connection->display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return false;

    // The letter of the current layout, which is what programs match their shortcuts on;
    // the physical key when the layout has no such letter.
    const bool copy = keyCode == keys::KeyC;
    const bool all = keyCode == keys::KeyA;
    int keycode = XKeysymToKeycode(display, all ? XK_a : copy ? XK_c : XK_v);
    if (keycode == 0)
        keycode = m_connection->keycodeAtPosition(all ? "AC01" : copy ? "AB03" : "AB04");
    const int control = XKeysymToKeycode(display, XK_Control_L);
    if (keycode == 0 || control == 0)
        return false;

    x11::ErrorTrap trap(display);
    // While the shortcut's key is down our passive grab is an active keyboard grab: the
    // chord would come straight back to us instead of the frontmost program.
    XUngrabKeyboard(display, CurrentTime);
    // Not pressed again afterwards: the user may have let go meanwhile, and a modifier
    // pressed by us would then stay down.
    releaseHeldModifiers(display);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    const bool posted = trap.sync() == 0;
    m_connection->scheduleDispatch();
    return posted;
}

} // namespace platform
