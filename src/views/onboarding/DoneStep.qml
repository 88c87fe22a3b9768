// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Quorvel

// The closing screen: a check mark pops in, then the two lines fade in. No button; the
// flow ends by itself.
Item {
    id: screen
    objectName: "doneStep"

    required property GlobalShortcut shortcut
    property bool appear: false
    property real checkScale: 0.3
    property real checkOpacity: 0
    property real textOpacity: appear ? 1 : 0

    function defaultAction() {
    }

    Behavior on checkScale { ResponseSpring { response: 0.5; dampingFraction: 0.6 } }
    Behavior on checkOpacity { ResponseSpring { response: 0.5; dampingFraction: 0.6 } }
    Behavior on textOpacity { NumberAnimation { duration: 400; easing.type: Easing.OutQuad } }

    Timer {
        interval: 100
        running: true
        onTriggered: {
            screen.checkScale = 1
            screen.checkOpacity = 1
        }
    }
    Timer {
        interval: 350
        running: true
        onTriggered: screen.appear = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        Item { Layout.fillHeight: true }

        RoundedRectangle {
            objectName: "checkTile"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 80
            Layout.preferredHeight: 80
            radius: 40
            antialiasing: true
            color: Theme.alpha(Theme.green, 0.12)
            scale: screen.checkScale
            opacity: Math.max(0, Math.min(1, screen.checkOpacity))
            Icon {
                anchors.centerIn: parent
                name: "checkmark"
                pointSize: 34
                bold: true
                color: Theme.green
            }
        }

        Text {
            objectName: "title"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("You're all set!")
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 26
            font.weight: Font.DemiBold
            color: Theme.primaryLabel
            opacity: screen.textOpacity
        }

        Caption {
            objectName: "subtitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: screen.width - 56
            text: qsTr("Press %1 anywhere to Rewrite selected text.").arg(screen.shortcut.text)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 14
            opacity: screen.textOpacity
        }

        Item { Layout.fillHeight: true }
    }
}
