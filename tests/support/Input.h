// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Synthetic keyboard and mouse input (XTEST, through xdotool).

#include "support/Processes.h"

#include <QString>
#include <QStringList>

struct _XDisplay;

namespace testsupport {

RunResult xdotool(const QStringList& args, int timeoutMs = 10000);
bool typeText(const QString& text);
// One or more key combinations separated by blanks, e.g. "ctrl+alt+h" or "ctrl+End
// ctrl+shift+Left".
bool key(const QString& combos);
bool clickAt(int x, int y, int button = 1, int count = 1);

// A second X client of the test's own, for what the backends must be measured against:
// which keys the server sees held, and a connection to grab keys or remap modifiers on.
class KeyboardProbe {
public:
    KeyboardProbe();
    ~KeyboardProbe();
    KeyboardProbe(const KeyboardProbe&) = delete;
    KeyboardProbe& operator=(const KeyboardProbe&) = delete;

    _XDisplay* display() const { return m_display; }
    bool isKeyDown(unsigned long keysym) const;
    int keycodeOf(unsigned long keysym) const;

private:
    _XDisplay* m_display;
};

} // namespace testsupport
