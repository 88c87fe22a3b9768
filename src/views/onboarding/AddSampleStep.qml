// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Controls
import Quorvel

// The sample screen: one piece of the user's own writing, or "Skip for now".
StepScreen {
    id: screen
    objectName: "addSampleStep"

    required property OnboardingViewModel vm
    signal next()
    signal skip()

    readonly property bool fieldFocused: editor.activeFocus

    // Return outside the editor (where it starts a new line): Finish setup.
    function defaultAction() {
        if (vm.canFinish)
            next()
    }

    StepBadge {
        objectName: "badge"
        number: "02"
        label: qsTr("Teach your style")
        opacity: screen.fade
    }

    Item { Layout.preferredHeight: 20 }

    Text {
        objectName: "title"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: qsTr("Add a writing sample")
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
        id: subtitle
        objectName: "subtitle"
        text: qsTr("Paste something you've written — an email, essay, or message.\nQuorvel will mimic your natural voice.")
        font.pixelSize: 14
        lineHeightMode: Text.FixedHeight
        lineHeight: subtitleMetrics.lineSpacing + 4
        opacity: screen.fade
        transform: Translate { y: screen.rise(8) }
        FontMetrics { id: subtitleMetrics; font: subtitle.font }
    }

    Item { Layout.preferredHeight: 20 }

    RoundedRectangle {
        id: editorBox
        objectName: "editorBox"
        Layout.fillWidth: true
        Layout.preferredHeight: 130
        Layout.minimumHeight: 110
        Layout.maximumHeight: 130
        radius: 10
        antialiasing: true
        color: Theme.alpha(Theme.quaternaryLabel, 0.2)
        border.width: screen.fieldFocused ? 1.5 : 0.5
        border.color: screen.fieldFocused ? Theme.alpha(Theme.purple, 0.7) : Theme.separator
        opacity: screen.fade
        transform: Translate { y: screen.rise(10) }

        Controls.ScrollView {
            anchors { fill: parent; margins: 10 }
            clip: true
            Controls.TextArea {
                id: editor
                objectName: "sampleEditor"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                selectByMouse: true
                font.family: Theme.fontFamily
                renderType: Theme.textRenderType
                font.pixelSize: 13
                color: Theme.primaryLabel
                selectionColor: Theme.alpha(Theme.purple, 0.35)
                selectedTextColor: Theme.primaryLabel
                leftPadding: 5
                rightPadding: 5
                topPadding: 0
                bottomPadding: 0
                background: null
                Accessible.name: qsTr("Writing sample")
                Component.onCompleted: text = screen.vm.sampleText
                onTextChanged: screen.vm.sampleText = text
                Keys.onPressed: (event) => editing.keyPressed(event)
                FieldEditing {
                    id: editing
                    clipboard: screen.vm
                    multiLine: true
                }
            }
        }

        Text {
            objectName: "samplePlaceholder"
            x: 18
            y: 18
            width: parent.width - 36
            visible: screen.vm.sampleText === ""
            text: qsTr("e.g. \"Hey — quick note before I forget: the client meeting got pushed…\"")
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 12
            color: Theme.alpha(Theme.secondaryLabel, 0.6)
            Accessible.ignored: true
        }
    }

    Row {
        objectName: "infoRow"
        Layout.topMargin: 8
        spacing: 6
        opacity: screen.fade
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "info.circle"
            pointSize: 11
            color: Theme.secondaryLabel
        }
        Caption {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("You can add more samples anytime in Settings.")
            font.pixelSize: 11
        }
    }

    Item { Layout.fillHeight: true }

    RowLayout {
        Layout.fillWidth: true
        opacity: screen.fade
        TextButton {
            objectName: "skipButton"
            Layout.alignment: Qt.AlignVCenter
            text: qsTr("Skip for now")
            pixelSize: 12
            onClicked: screen.skip()
        }
        Item { Layout.fillWidth: true }
        PrimaryButton {
            objectName: "finishButton"
            text: qsTr("Finish setup")
            icon.name: "checkmark"
            enabled: screen.vm.canFinish
            onClicked: screen.next()
        }
    }
}
