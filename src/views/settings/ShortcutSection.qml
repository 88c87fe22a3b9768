// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The settings page's shortcut: the keys as the desktop writes them, "Change…" to record
// others, the way back to the default, what the desktop said, and GNOME's set-up.
Column {
    id: section

    required property SettingsViewModel vm
    required property GlobalShortcut shortcut

    spacing: 20

    SectionLabel { title: qsTr("Global Shortcut") }

    Column {
        id: shortcutSection
        objectName: "shortcutSection"
        width: parent.width
        spacing: 10

        Row {
            objectName: "shortcutRow"
            spacing: 4
            visible: !section.shortcut.isRecording
            Repeater {
                model: section.shortcut.keyCaps
                KeyCap {
                    required property string modelData
                    text: modelData
                }
            }
            Caption {
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 4
                visible: text.length > 0
                text: section.shortcut.caption
                font.pixelSize: 12
            }
        }

        // Takes the next key combination while "Change…" records: it holds the
        // keyboard focus, and every key goes to the model (Return and Tab too).
        RoundedRectangle {
            id: recorder
            objectName: "shortcutRecorder"
            visible: section.shortcut.isRecording
            width: recorderLabel.implicitWidth + 24
            height: recorderLabel.implicitHeight + 10
            radius: 5
            antialiasing: true
            color: Theme.alpha(Theme.purple, 0.1)
            border.width: 1
            border.color: Theme.purple
            focus: visible
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("New shortcut")
            Accessible.description: section.shortcut.message
            Text {
                id: recorderLabel
                anchors.centerIn: parent
                text: qsTr("Press keys…")
                font.family: Theme.fontFamily
                renderType: Theme.textRenderType
                font.pixelSize: 12
                color: Theme.purple
            }
            onVisibleChanged: if (visible) forceActiveFocus()
            onActiveFocusChanged: if (!activeFocus && visible) section.shortcut.cancelRecording()
            Keys.onShortcutOverride: (event) => { event.accepted = true }
            Keys.onPressed: (event) => {
                section.shortcut.recordKey(event.key, event.modifiers)
                event.accepted = true
            }
        }

        Text {
            objectName: "shortcutMessage"
            width: parent.width
            visible: text.length > 0
            text: section.shortcut.message
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 12
            color: section.shortcut.isProblem ? Theme.red : Theme.secondaryLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // The line or the steps to bind the shortcut elsewhere: selectable, to copy.
        TextEdit {
            objectName: "shortcutAdvice"
            width: parent.width
            visible: text.length > 0
            text: section.shortcut.advice
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 11
            color: Theme.secondaryLabel
            selectionColor: Theme.alpha(Theme.purple, 0.35)
            selectedTextColor: Theme.primaryLabel
            Component.onCompleted: section.vm.detachFromClipboard(this)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Flow {
            width: parent.width
            spacing: 8

            FilledButton {
                objectName: "changeShortcutButton"
                text: section.shortcut.isRecording ? qsTr("Cancel") : qsTr("Change…")
                fontSize: 11
                horizontalPadding: 12
                verticalPadding: 6
                fadesWhole: true
                onClicked: section.shortcut.isRecording ? section.shortcut.cancelRecording()
                                                     : section.shortcut.startRecording()
            }
            // A quiet button: the way back, not the next step.
            ButtonItem {
                id: resetButton
                objectName: "resetShortcutButton"
                visible: !section.shortcut.isDefault && !section.shortcut.isRecording
                implicitWidth: resetLabel.implicitWidth + 24
                implicitHeight: resetLabel.implicitHeight + 12
                radius: 6
                Accessible.name: resetLabel.text
                onClicked: section.shortcut.reset()
                RoundedRectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    antialiasing: true
                    color: resetButton.down ? Theme.alpha(Theme.purple, 0.2)
                                            : Theme.alpha(Theme.purple, 0.1)
                    border.width: 1
                    border.color: Theme.alpha(Theme.purple, 0.4)
                }
                Text {
                    id: resetLabel
                    anchors.centerIn: parent
                    text: section.shortcut.resetLabel
                    font.family: Theme.fontFamily
                    renderType: Theme.textRenderType
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.purple
                }
            }
            FilledButton {
                objectName: "setUpShortcutButton"
                visible: section.shortcut.canSetUpInDesktop
                text: section.shortcut.setUpLabel
                fontSize: 11
                horizontalPadding: 12
                verticalPadding: 6
                fill: Theme.green
                fadesWhole: true
                onClicked: section.shortcut.setUpInDesktop()
            }
        }
    }
}
