// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/WaylandKeySynth.h"

#include "platform/KeyboardTap.h"
#include "platform/wayland/WaylandConnection.h"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace platform::wayland {

namespace {

constexpr uint32_t kPressed = 1;
constexpr uint32_t kReleased = 0;

quint32 evdevKeyFor(int keyCode)
{
    switch (keyCode) {
    case keys::KeyC:
        return KEY_C;
    case keys::KeyV:
        return KEY_V;
    case keys::KeyA:
        return KEY_A;
    case keys::KeyH:
        return KEY_H;
    default:
        return 0;
    }
}

// A memory file holding the keymap text, NUL included, as the protocol wants it.
int keymapFile(const QByteArray& text)
{
    const int fd = memfd_create("quorvel-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype written = 0;
    while (written < text.size() + 1) {
        const ssize_t n = ::write(fd, text.constData() + written, text.size() + 1 - written);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += n;
    }
    return fd;
}

} // namespace

struct WaylandKeySynth::State {
    std::shared_ptr<Connection> connection;
    Road road = Road::None;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    QElapsedTimer clock;

    ~State()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }

    // A US layout on the standard evdev rules: the keys Quorvel sends are the same on every
    // layout's physical positions, and the compositor hands the keymap to the focused window
    // with the keys.
    bool makeKeyboard()
    {
        context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context)
            return false;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!keymap)
            return false;
        state = xkb_state_new(keymap);
        char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
        if (!text)
            return false;
        const QByteArray bytes(text);
        free(text);
        const int fd = keymapFile(bytes);
        if (fd < 0)
            return false;
        keyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, connection->seat());
        zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd,
                                       uint32_t(bytes.size() + 1));
        ::close(fd);
        // A compositor that refuses us ends the connection with a protocol error.
        return connection->roundtrip(2000) && !connection->isBroken();
    }

    uint32_t now() const { return uint32_t(clock.elapsed()); }

    // The modifier masks the compositor should forward along with the keys.
    void sendModifiers()
    {
        zwp_virtual_keyboard_v1_modifiers(
            keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    void key(quint32 evdev, uint32_t pressed)
    {
        if (road == Road::VirtualKeyboard) {
            zwp_virtual_keyboard_v1_key(keyboard, now(), evdev, pressed);
            // xkb numbers keys 8 above evdev.
            xkb_state_update_key(state, evdev + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
            sendModifiers();
        } else if (road == Road::FakeInput) {
            org_kde_kwin_fake_input_keyboard_key(fakeInput, evdev, pressed);
        }
    }
};

WaylandKeySynth::WaylandKeySynth(std::shared_ptr<Connection> connection)
    : d(std::make_unique<State>())
{
    d->connection = std::move(connection);
    d->clock.start();
    if (!d->connection || !d->connection->seat())
        return;
    Connection& c = *d->connection;
    if (c.versionOf("zwp_virtual_keyboard_manager_v1")) {
        d->manager =
            c.bind<zwp_virtual_keyboard_manager_v1>(&zwp_virtual_keyboard_manager_v1_interface, 1);
        if (d->manager && d->makeKeyboard()) {
            d->road = Road::VirtualKeyboard;
            return;
        }
    }
    // keyboard_key arrived in version 4.
    if (c.versionOf("org_kde_kwin_fake_input") >= 4) {
        d->fakeInput = c.bind<org_kde_kwin_fake_input>(&org_kde_kwin_fake_input_interface, 4);
        if (d->fakeInput) {
            const QByteArray reason =
                QCoreApplication::translate("WaylandKeySynth",
                                            "Copies the selected text and pastes its rewrite")
                    .toUtf8();
            org_kde_kwin_fake_input_authenticate(d->fakeInput, "Quorvel", reason.constData());
            if (c.roundtrip(2000) && !c.isBroken())
                d->road = Road::FakeInput;
        }
    }
}

WaylandKeySynth::~WaylandKeySynth()
{
    if (!d->connection || d->connection->isBroken())
        return;
    if (d->keyboard)
        zwp_virtual_keyboard_v1_destroy(d->keyboard);
    if (d->manager)
        zwp_virtual_keyboard_manager_v1_destroy(d->manager);
    if (d->fakeInput)
        org_kde_kwin_fake_input_destroy(d->fakeInput);
    d->connection->flush();
}

WaylandKeySynth::Road WaylandKeySynth::road() const
{
    return d->road;
}

bool WaylandKeySynth::postKey(quint32 evdevKey, const QList<quint32>& heldModifiers)
{
    if (d->road == Road::None || !evdevKey || d->connection->isBroken())
        return false;
    for (quint32 modifier : heldModifiers)
        d->key(modifier, kPressed);
    d->key(evdevKey, kPressed);
    d->key(evdevKey, kReleased);
    for (auto it = heldModifiers.crbegin(); it != heldModifiers.crend(); ++it)
        d->key(*it, kReleased);
    // Handled by the compositor (and so queued for the focused window) when this returns.
    return d->connection->roundtrip(2000);
}

bool WaylandKeySynth::postControlChord(int keyCode)
{
    return postKey(evdevKeyFor(keyCode), {KEY_LEFTCTRL});
}

} // namespace platform::wayland
