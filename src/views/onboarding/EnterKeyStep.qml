// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Quorvel

// The token screen. The token field is a display, filled by Paste (or Ctrl+V) or from the
// stored token; it shows one bullet per character and never the token itself.
StepScreen {
    id: screen
    objectName: "enterKeyStep"

    required property OnboardingViewModel vm
    signal next()

    readonly property color borderColor: vm.keyValid ? Theme.alpha(Theme.green, 0.6) : Theme.separator
    readonly property alias shaker: shaker

    function defaultAction() {
        if (vm.canContinue && !vm.isSavingKey)
            next()
    }

    Shortcut {
        sequences: [StandardKey.Paste]
        enabled: screen.enabled && !screen.vm.keyValid
        onActivated: screen.vm.pasteFromClipboard()
    }

    StepBadge {
        objectName: "badge"
        number: "01"
        label: qsTr("API token")
        opacity: screen.fade
    }

    Item { Layout.preferredHeight: 20 }

    Text {
        objectName: "title"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: qsTr("Paste your API token")
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        font.pixelSize: 22
        font.weight: Font.DemiBold
        color: Theme.primaryLabel
        opacity: screen.fade
        transform: Translate { y: screen.rise(8) }
    }

    Item { Layout.preferredHeight: 8 }

    Caption {
        objectName: "hint"
        Layout.fillWidth: true
        text: qsTr("You'll find it in your Quorvel account, or use the token of your own quorvel-server.")
        wrapMode: Text.Wrap
        font.pixelSize: 14
        opacity: screen.fade
        transform: Translate { y: screen.rise(8) }
    }

    Item { Layout.preferredHeight: 28 }

    RoundedRectangle {
        id: tokenField
        objectName: "tokenField"
        Layout.fillWidth: true
        implicitHeight: fieldRow.implicitHeight + 24
        radius: 10
        antialiasing: true
        color: Theme.alpha(Theme.quaternaryLabel, 0.25)
        border.width: 0.5
        border.color: screen.borderColor
        opacity: screen.fade
        transform: [
            ShakeModifier { id: shaker; shake: screen.vm.shakeKey },
            Translate { y: screen.rise(10) }
        ]

        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("API token")
        Accessible.description: screen.vm.keyValid ? qsTr("Accepted")
                              : screen.vm.hasKeyInput ? qsTr("Entered, hidden") : qsTr("Empty")

        RowLayout {
            id: fieldRow
            anchors { fill: parent; margins: 12 }
            spacing: 10

            Item {
                Layout.preferredWidth: 18
                Layout.preferredHeight: keyIcon.implicitHeight
                Icon {
                    id: keyIcon
                    objectName: "keyIcon"
                    anchors.centerIn: parent
                    name: "key.fill"
                    pointSize: 14
                    color: screen.vm.keyValid ? Theme.green : Theme.purple
                }
            }

            Text {
                objectName: "tokenText"
                Layout.fillWidth: true
                text: screen.vm.hasKeyInput ? screen.vm.maskedKey
                                            : "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideMiddle
                font.family: "monospace"
                renderType: Theme.textRenderType
                font.pixelSize: 13
                color: screen.vm.hasKeyInput ? Theme.primaryLabel : Theme.alpha(Theme.labelBase, 0.3)
                Accessible.ignored: true
            }

            Icon {
                objectName: "acceptedCheck"
                visible: screen.vm.keyValid
                name: "checkmark.circle.fill"
                pointSize: 14
                color: Theme.green
            }

            FilledButton {
                id: pasteButton
                objectName: "pasteButton"
                visible: !screen.vm.keyValid
                text: qsTr("Paste")
                horizontalPadding: 10
                verticalPadding: 5
                hoverFill: Theme.indigo
                onClicked: screen.vm.pasteFromClipboard()
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "doc.on.clipboard"
                    pointSize: 11
                    color: Theme.white
                }
            }
        }
    }

    TextButton {
        objectName: "clearButton"
        Layout.topMargin: 6
        visible: screen.vm.hasKeyInput && !screen.vm.keyValid
        text: qsTr("Clear")
        pixelSize: 11
        onClicked: screen.vm.clearKey()
    }

    // The keyring did not take the token: why, in one line, and a way to try again.
    RowLayout {
        objectName: "keyError"
        Layout.fillWidth: true
        Layout.topMargin: 10
        visible: screen.vm.keyError !== ""
        spacing: 6
        Icon {
            Layout.alignment: Qt.AlignVCenter
            name: "exclamationmark.triangle.fill"
            pointSize: 11
            color: Theme.orange
        }
        Caption {
            objectName: "keyErrorText"
            Layout.fillWidth: true
            text: screen.vm.keyError
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Theme.primaryLabel
        }
        TextButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignVCenter
            text: qsTr("Try again")
            pixelSize: 11
            onClicked: screen.vm.validateAndAdvance()
        }
    }

    Item { Layout.fillHeight: true }

    PrimaryButton {
        objectName: "continueButton"
        text: qsTr("Continue")
        icon.name: "arrow.right"
        // Presses while the keyring answers are ignored by the model; the button keeps its
        // look, so a keyring that answers at once changes nothing on screen.
        enabled: screen.vm.canContinue
        onClicked: screen.next()
        opacity: screen.fade
    }
}
