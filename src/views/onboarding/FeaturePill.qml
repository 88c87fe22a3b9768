// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// One feature chip of the welcome screen: a purple icon and a name on a pale capsule.
RoundedRectangle {
    id: pill

    property string icon
    property string label

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 10
    radius: height / 2
    antialiasing: true
    color: Theme.alpha(Theme.purple, 0.08)
    border.width: 1
    border.color: Theme.alpha(Theme.purple, 0.2)

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: pill.icon
            pointSize: 11
            color: Theme.purple
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.label
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.primaryLabel
            Accessible.ignored: true
        }
    }
}
