// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// One tone chip of the popup: a capsule that runs its action when clicked, or pressed with
// Space or Return while it has the keyboard focus.
ButtonItem {
    id: pill

    property string title
    property real horizontalPadding: 12
    property bool isSelected: false
    property var action: null

    readonly property alias label: label
    readonly property alias capsule: capsule

    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isSelected
    onClicked: if (action) action()

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 10
    radius: height / 2

    RoundedRectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: pill.isSelected ? Theme.alpha(Theme.purple, 0.15)
                               : Theme.alpha(Theme.quaternaryLabel, pill.hovered ? 0.7 : 0.4)
        border.width: pill.isSelected ? 1 : 0
        border.color: pill.isSelected ? Theme.alpha(Theme.purple, 0.4) : "transparent"
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.title
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        font.pixelSize: 11
        font.weight: Font.Medium
        color: pill.isSelected ? Theme.purple : Theme.secondaryLabel
        opacity: pill.down ? 0.7 : 1
    }
}
