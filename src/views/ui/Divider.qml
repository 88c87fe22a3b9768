// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The hairline between the parts of a window.
Rectangle {
    height: 1
    color: Theme.separator
}
