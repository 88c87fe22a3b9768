// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The grey button of a window's footer: a label on a rounded quiet fill. A disabled one is
// drawn faded and ignores clicks, keys and accessibility presses alike.
ButtonItem {
    id: button

    property alias text: label.text
    property string accessibleName: text
    property int fontSize: 12
    property int fontWeight: Font.Medium

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 16
    radius: 10
    opacity: enabled ? 1 : 0.4
    Accessible.name: accessibleName

    RoundedRectangle {
        anchors.fill: parent
        radius: button.radius
        antialiasing: true
        color: Theme.alpha(Theme.quaternaryLabel, button.hovered ? 0.8 : 0.5)
    }
    Text {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 8)
        elide: Text.ElideRight
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        font.pixelSize: button.fontSize
        font.weight: button.fontWeight
        color: Theme.primaryLabel
        opacity: button.down ? 0.7 : 1
    }
}
