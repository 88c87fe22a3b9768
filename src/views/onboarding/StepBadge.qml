// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The numbered label at the top of the token and sample screens: "01  API TOKEN".
Row {
    id: badge

    property string number
    property string label

    readonly property alias numberText: numberText
    readonly property alias labelText: labelText

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Step %1: %2").arg(number).arg(label)

    RoundedRectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: numberText.implicitWidth + 14
        height: numberText.implicitHeight + 6
        radius: 5
        antialiasing: true
        color: Theme.purple
        Text {
            id: numberText
            anchors.centerIn: parent
            text: badge.number
            font.family: "monospace"
            renderType: Theme.textRenderType
            font.pixelSize: 10
            font.weight: Font.Bold
            color: Theme.white
            Accessible.ignored: true
        }
    }
    SectionLabel {
        id: labelText
        // Its own width in the row, not the row's.
        width: implicitWidth
        anchors.verticalCenter: parent.verticalCenter
        title: badge.label
        Accessible.ignored: true
    }
}
