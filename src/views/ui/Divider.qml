// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import Quorvel

// The hairline between the parts of a window.
RoundedRectangle {
    height: Theme.hairline(Screen.devicePixelRatio)
    color: Theme.separator
}
