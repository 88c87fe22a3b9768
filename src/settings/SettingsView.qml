// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as Controls
import Quorvel

// The content of the settings window: the API token, the writing samples, the update
// checks and the shortcut, on one scrolling page. Every edit goes to the model at once;
// there is no Save. The view draws the model and forwards clicks.
Item {
    id: root

    required property SettingsViewModel vm

    width: 480
    height: 580
    focus: true

    // Return presses "Done" wherever the focus is, except in a sample's editor, where it
    // starts a new line.
    Keys.onReturnPressed: root.vm.done()
    Keys.onEnterPressed: root.vm.done()

    // Ctrl+V into a field of the page, through Quorvel's own clipboard (the fields are kept
    // from reading the clipboard themselves, see SettingsViewModel.detachFromClipboard).
    function pasteInto(field) {
        const text = root.vm.clipboardText()
        if (field.selectionEnd > field.selectionStart)
            field.remove(field.selectionStart, field.selectionEnd)
        field.insert(field.cursorPosition, text)
    }

    // A quiet control drawn as a symbol alone (paste, copy, remove).
    component SymbolButton: Item {
        id: symbolButton
        property alias name: symbol.name
        property alias color: symbol.color
        property alias pointSize: symbol.pointSize
        property string accessibleName
        signal clicked()
        implicitWidth: symbol.implicitWidth
        implicitHeight: symbol.implicitHeight
        opacity: mouse.pressed ? 0.6 : 1
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.onPressAction: if (enabled) clicked()
        Icon {
            id: symbol
            anchors.fill: parent
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            anchors.margins: -3
            onClicked: symbolButton.clicked()
        }
    }

    // A label on a coloured fill (the check button, "Download", "Done").
    component FilledButton: RoundedRectangle {
        id: filled
        property alias text: label.text
        property alias font: label.font
        property real horizontalPadding: 12
        property real verticalPadding: 6
        property alias contentRow: content
        default property alias leading: leadingSlot.data
        signal clicked()
        implicitWidth: content.implicitWidth + 2 * horizontalPadding
        implicitHeight: content.implicitHeight + 2 * verticalPadding
        antialiasing: true
        opacity: !enabled ? 0.6 : mouse.pressed ? 0.75 : 1
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        Row {
            id: content
            anchors.centerIn: parent
            spacing: leadingSlot.children.length > 0 ? 4 : 0
            // Lays out only the shown one of its symbols.
            Row {
                id: leadingSlot
                height: label.implicitHeight
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                font.family: Theme.fontFamily
                renderType: Theme.textRenderType
                color: Theme.white
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            enabled: filled.enabled
            onClicked: filled.clicked()
        }
    }

    component Divider: RoundedRectangle {
        height: Theme.hairline(Screen.devicePixelRatio)
        color: Theme.separator
    }

    component KeyCap: RoundedRectangle {
        property alias text: capLabel.text
        property string accessibleName: text
        implicitWidth: capLabel.implicitWidth + 16
        implicitHeight: capLabel.implicitHeight + 8
        radius: 5
        antialiasing: true
        color: Theme.quaternaryLabel
        border.width: 1
        border.color: Theme.alpha(Theme.secondaryLabel, 0.3)
        Text {
            id: capLabel
            anchors.centerIn: parent
            font.family: "monospace"
            renderType: Theme.textRenderType
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.primaryLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: parent.accessibleName
        }
    }

    component Caption: Text {
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        color: Theme.secondaryLabel
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    Column {
        anchors.fill: parent

        WindowHeader {
            id: header
            width: parent.width
            title: "Quorvel"
            logoSize: 16
            titleSize: 15
            titleWeight: Font.Bold
            leftPadding: 20
            rightPadding: 20
            topPadding: 20
            bottomPadding: 16
            material: false
            closable: false
        }

        Divider { width: parent.width }

        Flickable {
            id: scrollArea
            objectName: "scrollArea"
            width: parent.width
            height: root.height - header.height - footer.height - 2
            contentWidth: width
            contentHeight: page.implicitHeight + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Controls.ScrollBar.vertical: Controls.ScrollBar {
                id: scrollBar
                policy: Controls.ScrollBar.AsNeeded
                padding: 2
                background: null
                contentItem: RoundedRectangle {
                    implicitWidth: 6
                    radius: 3
                    color: Theme.secondaryLabel
                    opacity: scrollBar.size <= 0 || scrollBar.size >= 1 ? 0
                            : (scrollBar.active || scrollBar.hovered) ? 0.6 : 0.3
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }
            }

            Column {
                id: page
                x: 20
                y: 20
                width: scrollArea.width - 40
                spacing: 20

                SectionLabel { title: "API Token" }

                RoundedRectangle {
                    id: tokenBox
                    objectName: "tokenBox"
                    width: parent.width
                    height: tokenRow.height + 20
                    radius: 8
                    antialiasing: true
                    color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                    border.width: 1
                    border.color: Theme.separator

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
                            selectByMouse: true
                            text: root.vm.apiKey
                            onTextEdited: root.vm.apiKey = text
                            Component.onCompleted: root.vm.detachFromClipboard(tokenField)
                            Keys.onPressed: (event) => {
                                if (event.matches(StandardKey.Paste)) {
                                    root.pasteInto(tokenField)
                                    root.vm.apiKey = tokenField.text // as typed: no trimming
                                    event.accepted = true
                                }
                            }
                            // Assistive tools get a named password field that reads, and
                            // announces its edits, as bullets (see SecretFieldAccessible),
                            // never the token itself.
                            property bool secret: true
                            property string secretName: "API token"
                            Accessible.role: Accessible.EditableText
                            Accessible.name: secretName
                        }

                        Row {
                            id: tokenButtons
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            SymbolButton {
                                objectName: "pasteButton"
                                name: "doc.on.clipboard"
                                color: Theme.purple
                                pointSize: 11
                                accessibleName: "Paste token"
                                onClicked: root.vm.pasteFromClipboard()
                            }
                            SymbolButton {
                                objectName: "copyButton"
                                visible: root.vm.hasApiKey
                                name: root.vm.keyCopied ? "checkmark" : "doc.on.doc"
                                color: root.vm.keyCopied ? Theme.green : Theme.secondaryLabel
                                pointSize: 11
                                accessibleName: root.vm.keyCopied ? "Token copied" : "Copy token"
                                onClicked: root.vm.copyApiKey()
                            }
                        }
                    }
                }

                Divider { width: parent.width }

                SectionLabel { title: "Writing Samples" }

                Caption {
                    objectName: "samplesIntro"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Paste examples of your writing. The more varied, the better."
                    font.pixelSize: 12
                }

                Repeater {
                    id: samples
                    objectName: "samples"
                    // A count, not the list: editing a sample keeps its editor and cursor.
                    model: root.vm.sampleCount

                    Row {
                        id: sampleRow
                        required property int index
                        objectName: "sampleRow_" + index
                        width: page.width
                        spacing: 8

                        RoundedRectangle {
                            width: sampleRow.width - removeButton.width - sampleRow.spacing
                            height: Math.max(70, editor.implicitHeight + 16)
                            radius: 8
                            antialiasing: true
                            color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                            border.width: 1
                            border.color: Theme.alpha(Theme.secondaryLabel, 0.2)

                            TextEdit {
                                id: editor
                                objectName: "sampleEditor_" + sampleRow.index
                                x: 8
                                y: 8
                                width: parent.width - 16
                                height: parent.height - 16
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                selectByMouse: true
                                font.family: Theme.fontFamily
                                renderType: Theme.textRenderType
                                font.pixelSize: 12
                                color: Theme.primaryLabel
                                selectionColor: Theme.alpha(Theme.purple, 0.35)
                                selectedTextColor: Theme.primaryLabel
                                text: root.vm.examples[sampleRow.index] ?? ""
                                onTextChanged: root.vm.setSample(sampleRow.index, text)
                                Component.onCompleted: root.vm.detachFromClipboard(editor)
                                Keys.onPressed: (event) => {
                                    if (event.matches(StandardKey.Paste)) {
                                        root.pasteInto(editor)
                                        event.accepted = true
                                    }
                                }
                                Accessible.role: Accessible.EditableText
                                Accessible.name: "Writing sample " + (sampleRow.index + 1)
                                Accessible.multiLine: true
                                Accessible.focusable: true
                                MouseArea {
                                    anchors.fill: parent
                                    anchors.margins: -8
                                    cursorShape: Qt.IBeamCursor
                                    acceptedButtons: Qt.NoButton
                                }
                            }
                        }

                        Item {
                            id: removeButton
                            width: remove.width
                            height: remove.height + 4
                            SymbolButton {
                                id: remove
                                objectName: "removeButton_" + sampleRow.index
                                y: 4
                                name: "minus.circle.fill"
                                color: Theme.alpha(Theme.red, 0.7)
                                pointSize: 14
                                accessibleName: "Remove sample " + (sampleRow.index + 1)
                                onClicked: root.vm.removeSample(sampleRow.index)
                            }
                        }
                    }
                }

                Item {
                    id: addSample
                    objectName: "addSampleButton"
                    visible: root.vm.canAddSample
                    width: addRow.implicitWidth
                    height: addRow.implicitHeight
                    opacity: addMouse.pressed ? 0.6 : 1
                    Accessible.role: Accessible.Button
                    Accessible.name: "Add sample"
                    Accessible.onPressAction: root.vm.addSample()
                    Row {
                        id: addRow
                        spacing: 4
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "plus"
                            color: Theme.purple
                            pointSize: 12
                        }
                        Text {
                            text: "Add sample"
                            font.family: Theme.fontFamily
                            renderType: Theme.textRenderType
                            font.pixelSize: 12
                            color: Theme.purple
                        }
                    }
                    MouseArea {
                        id: addMouse
                        anchors.fill: parent
                        onClicked: root.vm.addSample()
                    }
                }

                Divider { width: parent.width }

                SectionLabel { title: "Updates" }

                Column {
                    width: parent.width
                    spacing: 12

                    Controls.Switch {
                        id: autoCheck
                        objectName: "autoCheckToggle"
                        padding: 0
                        spacing: 8
                        text: "Check for updates automatically"
                        checked: root.vm.updateCheckEnabled
                        onToggled: root.vm.updateCheckEnabled = checked
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: checked
                        indicator: RoundedRectangle {
                            x: autoCheck.leftPadding
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 26
                            implicitHeight: 15
                            radius: height / 2
                            antialiasing: true
                            color: autoCheck.checked ? Theme.purple : Theme.alpha(Theme.labelBase, 0.2)
                            Behavior on color { ColorAnimation { duration: 120 } }
                            RoundedRectangle {
                                x: autoCheck.checked ? parent.width - width - 2 : 2
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.height - 4
                                height: width
                                radius: width / 2
                                antialiasing: true
                                color: Theme.white
                                Behavior on x { NumberAnimation { duration: 120 } }
                            }
                        }
                        contentItem: Text {
                            leftPadding: autoCheck.indicator.width + autoCheck.spacing
                            text: autoCheck.text
                            font: autoCheck.font
                            renderType: Theme.textRenderType
                            color: Theme.primaryLabel
                            verticalAlignment: Text.AlignVCenter
                        }
                    }

                    Item {
                        width: parent.width
                        height: checkButton.height

                        FilledButton {
                            id: checkButton
                            objectName: "checkButton"
                            enabled: !root.vm.isCheckingForUpdates
                            text: root.vm.isCheckingForUpdates ? "Checking..." : "Check for Updates"
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            radius: 6
                            color: Theme.purple
                            onClicked: root.vm.checkForUpdates()
                            Spinner {
                                objectName: "checkSpinner"
                                visible: root.vm.isCheckingForUpdates
                                // A small spinner at 60 %.
                                width: 10
                                height: 10
                                anchors.verticalCenter: parent.verticalCenter
                                color: Theme.white
                            }
                            Icon {
                                objectName: "checkIcon"
                                visible: !root.vm.isCheckingForUpdates
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.clockwise"
                                color: Theme.white
                                pointSize: 11
                                bold: true
                            }
                        }

                        Caption {
                            objectName: "lastChecked"
                            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                            visible: text.length > 0
                            text: root.vm.lastCheckedText
                            font.pixelSize: 10
                        }
                    }

                    RoundedRectangle {
                        id: updateBox
                        objectName: "updateBox"
                        visible: root.vm.showsUpdate
                        width: parent.width
                        height: updateRow.height + 20
                        radius: 8
                        antialiasing: true
                        color: Theme.alpha(Theme.orange, 0.1)
                        border.width: 1
                        border.color: Theme.alpha(Theme.orange, 0.3)

                        Row {
                            id: updateRow
                            x: 10
                            y: 10
                            width: parent.width - 20
                            spacing: 8
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "exclamationmark.triangle.fill"
                                color: Theme.orange
                                pointSize: 13
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                width: updateRow.width - 2 * updateRow.spacing - downloadButton.width - 15
                                spacing: 4
                                Text {
                                    objectName: "updateTitle"
                                    width: parent.width
                                    elide: Text.ElideRight
                                    text: root.vm.updateTitle
                                    font.family: Theme.fontFamily
                                    renderType: Theme.textRenderType
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    color: Theme.primaryLabel
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                Caption {
                                    objectName: "releaseNotes"
                                    width: parent.width
                                    text: root.vm.releaseNotes
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                            FilledButton {
                                id: downloadButton
                                objectName: "downloadButton"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Download"
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                horizontalPadding: 8
                                verticalPadding: 4
                                radius: 4
                                color: Theme.green
                                onClicked: root.vm.download()
                            }
                        }
                    }
                }

                Divider { width: parent.width }

                SectionLabel { title: "Global Shortcut" }

                Row {
                    objectName: "shortcutRow"
                    spacing: 4
                    KeyCap { text: "⌃"; accessibleName: "Control" }
                    KeyCap { text: "⌥"; accessibleName: "Alt" }
                    KeyCap { text: "H"; accessibleName: "H" }
                    Caption {
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 4
                        text: "— works system-wide"
                        font.pixelSize: 12
                    }
                }
            }
        }

        Divider { width: parent.width }

        Item {
            id: footer
            width: parent.width
            height: doneButton.height + 24

            Caption {
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                text: "Changes save automatically"
                font.pixelSize: 11
            }

            FilledButton {
                id: doneButton
                objectName: "doneButton"
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                text: "Done"
                font.pixelSize: 12
                font.weight: Font.Medium
                horizontalPadding: 14
                verticalPadding: 5
                radius: 6
                color: Theme.purple
                onClicked: root.vm.done()
            }
        }
    }
}
