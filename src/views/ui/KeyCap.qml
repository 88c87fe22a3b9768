// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// One key of a shortcut, drawn as a key cap with its symbol ("⌃"); read out by the key's
// name ("Control").
RoundedRectangle {
    id: cap

    property alias text: capLabel.text
    property string accessibleName: text

    implicitWidth: capLabel.implicitWidth + 16
    implicitHeight: capLabel.implicitHeight + 8
    radius: 5
    antialiasing: true
    color: Theme.quaternaryLabel
    border.width: 1
    border.color: Theme.alpha(Theme.secondaryLabel, 0.3)

    Text {
        id: capLabel
        anchors.centerIn: parent
        font.family: "monospace"
        renderType: Theme.textRenderType
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.primaryLabel
        Accessible.role: Accessible.StaticText
        Accessible.name: cap.accessibleName
    }
}
