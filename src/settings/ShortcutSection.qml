// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The settings page's reminder of the global shortcut.
Column {
    spacing: 20

    SectionLabel { title: "Global Shortcut" }

    Row {
        objectName: "shortcutRow"
        spacing: 4
        KeyCap { text: "⌃"; accessibleName: "Control" }
        KeyCap { text: "⌥"; accessibleName: "Alt" }
        KeyCap { text: "H"; accessibleName: "H" }
        Caption {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 4
            text: "— works system-wide"
            font.pixelSize: 12
        }
    }
}
