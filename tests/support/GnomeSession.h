// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The headless GNOME Shell of scripts/gnome-session.sh, as a test drives it.
//
// Measured there (GNOME Shell 43.9, mutter 43.8, Debian 12):
// - Headless mutter has no keyboard: no window is ever active and no widget focused until a
//   client holds one of mutter's own RemoteDesktop sessions (org.gnome.Mutter.RemoteDesktop,
//   no dialog for a session-bus client). Its NotifyKeyboardKeysym types as a keyboard would;
//   the first events on the new keyboard are dropped, so a few Shift taps come first.
// - A custom shortcut of the settings daemon's media keys fires from those keys and runs its
//   command about 100 ms later.
// - gedit (GTK 3) and GNOME Text Editor (GTK 4) put their text view on the accessibility bus;
//   GTK 4.8 gets no reply to a selection set over the bus, so selections are made with keys.
// - gnome-screenshot -f takes pictures of the screen.

#include "support/Processes.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace testsupport {

// Whether this test runs inside scripts/gnome-session.sh.
bool onGnome();

#define REQUIRE_GNOME_SESSION()                                                                    \
    do {                                                                                           \
        if (!testsupport::onGnome())                                                               \
            QSKIP("needs the GNOME test session (scripts/gnome-session.sh)");                      \
    } while (0)

// A keyboard on the seat for as long as it lives, typing through mutter's RemoteDesktop.
class GnomeKeyboard {
public:
    GnomeKeyboard() = default;
    ~GnomeKeyboard();
    GnomeKeyboard(const GnomeKeyboard&) = delete;
    GnomeKeyboard& operator=(const GnomeKeyboard&) = delete;

    bool open();
    // Presses the modifiers ("ctrl", "alt", "shift", "super"), taps the key (a keysym name:
    // "h", "End", "Return") and lets go in reverse order.
    bool type(const QStringList& modifiers, const QString& key);
    // "ctrl+alt+h", or several such separated by blanks, as xdotool takes them.
    bool keys(const QString& combos);

private:
    bool notify(quint32 keysym, bool pressed);
    QString m_session;
};

// A GTK editor on Wayland, opened on a file holding `text`.
enum class GnomeEditor { Gedit, TextEditor };
std::unique_ptr<ChildProcess> startGnomeEditor(GnomeEditor editor, const QString& text,
                                               QString* filePath = nullptr);

// GSettings as the gsettings tool reads them.
QString gsettingsGet(const QString& schema, const QString& key, const QString& path = {});
bool gsettingsSet(const QString& schema, const QString& key, const QString& value,
                  const QString& path = {});

} // namespace testsupport
