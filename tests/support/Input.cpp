// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Input.h"

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace testsupport {

RunResult xdotool(const QStringList& args, int timeoutMs)
{
    return run(QStringLiteral("xdotool"), args, timeoutMs);
}

bool typeText(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"),
                    QStringLiteral("--"), text},
                   30000)
        .ok();
}

bool key(const QString& combos)
{
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                     QStringLiteral("--")};
    args += combos.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return xdotool(args).ok();
}

bool clickAt(int x, int y, int button, int count)
{
    // mousemove --sync waits for the pointer to move, forever if it is already there.
    xdotool(
        {QStringLiteral("mousemove"), QString::number(x > 0 ? x - 1 : x + 1), QString::number(y)});
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"),
                    QString::number(button)})
        .ok();
}

KeyboardProbe::KeyboardProbe() : m_display(XOpenDisplay(nullptr)) {}

KeyboardProbe::~KeyboardProbe()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool KeyboardProbe::isKeyDown(unsigned long keysym) const
{
    char keys[32];
    XQueryKeymap(m_display, keys);
    const KeyCode keycode = XKeysymToKeycode(m_display, keysym);
    return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8)));
}

int KeyboardProbe::keycodeOf(unsigned long keysym) const
{
    return XKeysymToKeycode(m_display, keysym);
}

} // namespace testsupport
