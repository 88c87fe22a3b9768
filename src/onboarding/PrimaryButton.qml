// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic as Controls
import Quorvel

// The filled action button at the foot of each onboarding screen: title, then the icon
// named by icon.name. Its action is the clicked handler.
Controls.AbstractButton {
    id: button

    property string label
    property bool disabled: false

    readonly property alias fill: face
    readonly property bool hover: hovered

    text: label
    enabled: !disabled
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 18
    rightPadding: 18
    topPadding: 9
    bottomPadding: 9

    Accessible.role: Accessible.Button
    Accessible.name: label
    // Qt Quick's buttons take a screen reader's press only through this handler.
    Accessible.onPressAction: if (enabled) clicked()

    background: RoundedRectangle {
        id: face
        radius: 9
        antialiasing: true
        color: button.disabled ? Theme.alpha(Theme.purple, 0.35)
                               : button.hovered ? Theme.indigo : Theme.purple
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        // Keyboard focus: a ring, as every focusable control has.
        RoundedRectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.alpha(Theme.purple, 0.5)
            visible: button.visualFocus
        }
    }

    contentItem: Row {
        spacing: 6
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.white
            opacity: button.pressed ? 0.8 : 1
            Accessible.ignored: true
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon.name
            pointSize: 12
            bold: true
            color: Theme.white
            opacity: button.pressed ? 0.8 : 1
        }
    }
}
