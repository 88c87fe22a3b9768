// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Synthetic keyboard and mouse input (XTEST, through xdotool).

#include "support/Processes.h"

#include <QString>
#include <QStringList>

namespace testsupport {

RunResult xdotool(const QStringList& args, int timeoutMs = 10000);
bool typeText(const QString& text);
// One or more key combinations separated by blanks, e.g. "ctrl+alt+h" or "ctrl+End
// ctrl+shift+Left".
bool key(const QString& combos);
bool clickAt(int x, int y, int button = 1, int count = 1);

} // namespace testsupport
