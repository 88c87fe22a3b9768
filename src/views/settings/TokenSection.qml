// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic as Controls
import Quorvel

// The settings page's API token: a password field with paste and copy beside it, and, when
// the keyring does not hold the token, why, with a way to try again.
Column {
    id: section

    required property SettingsViewModel vm

    spacing: 20

    SectionLabel { title: qsTr("API Token") }

    Column {
        width: parent.width
        spacing: 8

        RoundedRectangle {
            id: tokenBox
            objectName: "tokenBox"
            width: parent.width
            height: tokenRow.height + 20
            radius: 8
            antialiasing: true
            color: Theme.alpha(Theme.quaternaryLabel, 0.3)
            // Keyboard focus in the field: the accent outline, as around the sample editors.
            border.width: tokenField.activeFocus ? 1.5 : 1
            border.color: tokenField.activeFocus ? Theme.alpha(Theme.purple, 0.7) : Theme.separator

            Row {
                id: tokenRow
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8

                Item {
                    width: 16
                    height: tokenField.height
                    Icon {
                        anchors.centerIn: parent
                        name: "key.fill"
                        color: Theme.purple
                        pointSize: 12
                    }
                }

                Controls.TextField {
                    id: tokenField
                    objectName: "tokenField"
                    width: tokenRow.width - 16 - tokenButtons.width - 2 * tokenRow.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    padding: 0
                    background: null
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    placeholderText: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
                    placeholderTextColor: Theme.alpha(Theme.secondaryLabel, 0.7)
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: Theme.primaryLabel
                    selectionColor: Theme.alpha(Theme.purple, 0.35)
                    selectedTextColor: Theme.primaryLabel
                    selectByMouse: true
                    text: section.vm.apiKey
                    onTextEdited: section.vm.apiKey = text
                    // The edit is over: the keyring gets the token now.
                    onActiveFocusChanged: if (!activeFocus) section.vm.commitApiKey()
                    Keys.onPressed: (event) => editing.keyPressed(event)
                    FieldEditing {
                        id: editing
                        clipboard: section.vm
                        secret: true
                        paste: () => section.vm.pasteIntoTokenField(tokenField) // no trimming
                        clear: () => { section.vm.apiKey = "" }
                    }
                    // Assistive tools get a named password field that reads, and announces
                    // its edits, as bullets (see SecretFieldAccessible), never the token
                    // itself.
                    property bool secret: true
                    property string secretName: qsTr("API token")
                    Accessible.role: Accessible.EditableText
                    Accessible.name: secretName
                }

                Row {
                    id: tokenButtons
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    PlainButton {
                        objectName: "pasteButton"
                        name: "doc.on.clipboard"
                        color: Theme.purple
                        pointSize: 11
                        slack: 3
                        accessibleName: qsTr("Paste token")
                        onClicked: section.vm.pasteFromClipboard()
                    }
                    PlainButton {
                        objectName: "copyButton"
                        visible: section.vm.hasApiKey
                        name: section.vm.keyCopied ? "checkmark" : "doc.on.doc"
                        color: section.vm.keyCopied ? Theme.green : Theme.secondaryLabel
                        pointSize: 11
                        slack: 3
                        accessibleName: section.vm.keyCopied ? qsTr("Token copied") : qsTr("Copy token")
                        onClicked: section.vm.copyApiKey()
                    }
                }
            }
        }

        // The keyring does not hold the token: said where the token is edited, with a way to
        // try again.
        Column {
            id: keySaveError
            objectName: "keySaveError"
            visible: section.vm.keySaveError !== ""
            width: parent.width
            spacing: 4
            Row {
                width: parent.width
                spacing: 6
                Icon {
                    id: keySaveErrorIcon
                    y: 1
                    name: "exclamationmark.triangle.fill"
                    color: Theme.orange
                    pointSize: 11
                }
                Caption {
                    objectName: "keySaveErrorText"
                    width: parent.width - keySaveErrorIcon.width - parent.spacing
                    text: section.vm.keySaveError
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Theme.primaryLabel
                }
            }
            PlainButton {
                objectName: "retryKeySaveButton"
                anchors.left: parent.left
                anchors.leftMargin: keySaveErrorIcon.width + 6
                text: qsTr("Try again")
                fontSize: 11
                fontWeight: Font.Medium
                color: Theme.purple
                slack: 3
                onClicked: section.vm.retryKeySave()
            }
        }
    }
}
