// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Quorvel

// The first screen: logo, greeting, what Quorvel does, and "Get started".
StepScreen {
    id: screen
    objectName: "welcomeStep"

    signal next()
    required property GlobalShortcut shortcut
    property url logoSource: "qrc:/qt/qml/Quorvel/icons/logo.svg"

    function defaultAction() {
        next()
    }

    RoundedRectangle {
        objectName: "logoTile"
        Layout.preferredWidth: 64
        Layout.preferredHeight: 64
        radius: 18
        antialiasing: true
        color: Theme.alpha(Theme.purple, 0.12)
        opacity: screen.fade
        scale: 0.6 + 0.4 * screen.appearProgress
        Image {
            id: logo
            objectName: "logo"
            anchors.centerIn: parent
            width: 30
            height: 30
            source: screen.logoSource
            sourceSize: Qt.size(30, 30)
            fillMode: Image.PreserveAspectFit
            smooth: true
            visible: status === Image.Ready
        }
        Icon {
            objectName: "logoFallback"
            anchors.centerIn: parent
            name: "sparkles"
            pointSize: 30
            color: Theme.purple
            gradientTo: Theme.indigo
            visible: !logo.visible
        }
    }

    Item { Layout.preferredHeight: 24 }

    Text {
        objectName: "title"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: qsTr("Welcome to Quorvel")
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        font.pixelSize: 26
        font.weight: Font.DemiBold
        color: Theme.primaryLabel
        opacity: screen.fade
        transform: Translate { y: screen.rise(8) }
    }

    Item { Layout.preferredHeight: 8 }

    Caption {
        id: subtitle
        objectName: "subtitle"
        text: qsTr("Your personal writing style, supercharged.\nHighlight any text, press %1 — done.")
              .arg(screen.shortcut.text)
        font.pixelSize: 14
        lineHeightMode: Text.FixedHeight
        lineHeight: subtitleMetrics.lineSpacing + 4
        opacity: screen.fade
        transform: Translate { y: screen.rise(8) }
        FontMetrics { id: subtitleMetrics; font: subtitle.font }
    }

    Item { Layout.preferredHeight: 32 }

    Row {
        objectName: "features"
        spacing: 10
        opacity: screen.fade
        FeaturePill { icon: "wand.and.stars"; label: qsTr("AI rewrite") }
        FeaturePill { icon: "lock.fill"; label: qsTr("Private") }
        FeaturePill { icon: "bolt.fill"; label: qsTr("Global hotkey") }
    }

    // Where the desktop lets no program take keys, Quorvel writes the desktop's own binding.
    Item {
        Layout.preferredHeight: 14
        visible: setUpButton.visible
    }
    TextButton {
        id: setUpButton
        objectName: "setUpShortcutButton"
        visible: screen.shortcut.canSetUpInDesktop
        text: screen.shortcut.setUpLabel
        pixelSize: 13
        opacity: screen.fade
        onClicked: screen.shortcut.setUpInDesktop()
    }

    Item { Layout.fillHeight: true }

    PrimaryButton {
        objectName: "getStartedButton"
        text: qsTr("Get started")
        icon.name: "arrow.right"
        onClicked: screen.next()
        opacity: screen.fade
    }
}
