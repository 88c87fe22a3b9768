// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The grey button of a window's footer: a label on a rounded quiet fill. A disabled one is
// drawn faded and ignores clicks and accessibility presses alike.
RoundedRectangle {
    id: button

    property alias text: label.text
    property string accessibleName: text
    property int fontSize: 12
    property int fontWeight: Font.Medium

    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 16
    radius: 10
    antialiasing: true
    color: Theme.alpha(Theme.quaternaryLabel, mouse.containsMouse ? 0.8 : 0.5)
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) clicked()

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
        opacity: mouse.pressed ? 0.7 : 1
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
