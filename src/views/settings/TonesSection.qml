// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic as Controls
import Quorvel

// The settings page's tones: every tone of the popup's row in its order, each with its
// buttons to move it up or down and its switch to show or hide it; the user's own with a name,
// an instruction and a remove button. "Add tone" while there are fewer than ten of them.
Column {
    id: section

    required property SettingsViewModel vm

    // Asks the page to scroll so that all of the item shows.
    signal revealRequested(Item item)

    spacing: 20

    // A tone moved from the keyboard keeps it: its button in the row it moved to takes the
    // focus, or the other one where that one can move it no further.
    function moved(to, up) {
        const row = rows.itemAt(to)
        if (!row)
            return
        const same = up ? row.moveUpButton : row.moveDownButton
        const other = up ? row.moveDownButton : row.moveUpButton
        ;(same.enabled ? same : other).forceActiveFocus(Qt.TabFocusReason)
    }
    // After a removal from the keyboard, the tone that took the place of the removed one (or
    // the one before it) takes the focus.
    function focusAfterRemoval(index) {
        const row = rows.itemAt(index) ?? rows.itemAt(index - 1)
        row?.focusTarget.forceActiveFocus(Qt.TabFocusReason)
    }

    SectionLabel { title: qsTr("Tones") }

    Caption {
        objectName: "tonesIntro"
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("The popup offers the tones shown here, in this order. Add up to ten of " +
                   "your own: a short name for the popup, and in a sentence or two how the " +
                   "rewrite should sound.")
        font.pixelSize: 12
    }

    Caption {
        objectName: "lastToneNote"
        width: parent.width
        wrapMode: Text.Wrap
        visible: {
            const list = section.vm.tones
            return list.some((t) => t.visible && !t.canHide)
        }
        text: qsTr("The popup keeps at least one tone: show another one to hide this one.")
        font.pixelSize: 11
    }

    Column {
        width: parent.width
        spacing: 10

        Repeater {
            id: rows
            objectName: "tones"
            // A count, not the list: editing a tone keeps its fields and their cursors.
            model: section.vm.toneCount

            Row {
                id: toneRow
                required property int index
                readonly property var tone: section.vm.tones[index] ?? ({})
                readonly property bool builtIn: tone.builtIn ?? true
                // What the buttons call the tone: its title, or its place while it has none.
                readonly property string label: tone.title ? tone.title : qsTr("tone %1").arg(index + 1)
                readonly property alias moveUpButton: moveUp
                readonly property alias moveDownButton: moveDown
                readonly property alias nameField: nameField
                // Where the keyboard lands in the row: the name of one of the user's own, the
                // switch of a built-in one.
                readonly property Item focusTarget: builtIn ? showSwitch : nameField

                objectName: "toneRow_" + index
                width: section.width
                spacing: 8

                Column {
                    id: moveButtons
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    PlainButton {
                        id: moveUp
                        objectName: "moveToneUp_" + toneRow.index
                        enabled: toneRow.index > 0
                        opacity: !enabled ? 0.3 : down ? 0.6 : 1
                        name: "chevron.up"
                        pointSize: 11
                        slack: 2
                        color: Theme.secondaryLabel
                        accessibleName: qsTr("Move %1 up").arg(toneRow.label)
                        onClicked: {
                            const keep = activeFocus
                            section.vm.moveTone(toneRow.index, toneRow.index - 1)
                            if (keep)
                                section.moved(toneRow.index - 1, true)
                        }
                    }
                    PlainButton {
                        id: moveDown
                        objectName: "moveToneDown_" + toneRow.index
                        enabled: toneRow.index < rows.count - 1
                        opacity: !enabled ? 0.3 : down ? 0.6 : 1
                        name: "chevron.down"
                        pointSize: 11
                        slack: 2
                        color: Theme.secondaryLabel
                        accessibleName: qsTr("Move %1 down").arg(toneRow.label)
                        onClicked: {
                            const keep = activeFocus
                            section.vm.moveTone(toneRow.index, toneRow.index + 1)
                            if (keep)
                                section.moved(toneRow.index + 1, false)
                        }
                    }
                }

                // A built-in tone: its name.
                Text {
                    objectName: "toneTitle_" + toneRow.index
                    visible: toneRow.builtIn
                    width: toneRow.width - moveButtons.width - showSwitch.width - removeSlot.width
                           - 3 * toneRow.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    text: toneRow.tone.title ?? ""
                    font.family: Theme.fontFamily
                    renderType: Theme.textRenderType
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: toneRow.tone.visible ? Theme.primaryLabel : Theme.secondaryLabel
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // One of the user's own: its name and its instruction, in one box.
                RoundedRectangle {
                    id: ownBox
                    visible: !toneRow.builtIn
                    width: toneRow.width - moveButtons.width - showSwitch.width - removeSlot.width
                           - 3 * toneRow.spacing
                    height: visible ? ownFields.height + 16 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    radius: 8
                    antialiasing: true
                    color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                    border.width: nameField.activeFocus || instructionEditor.activeFocus ? 1.5 : 1
                    border.color: nameField.activeFocus || instructionEditor.activeFocus
                                  ? Theme.alpha(Theme.purple, 0.7)
                                  : Theme.alpha(Theme.secondaryLabel, 0.2)

                    Column {
                        id: ownFields
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 6

                        Controls.TextField {
                            id: nameField
                            objectName: "toneName_" + toneRow.index
                            width: parent.width
                            padding: 0
                            background: null
                            placeholderText: qsTr("Name in the popup")
                            placeholderTextColor: Theme.alpha(Theme.secondaryLabel, 0.7)
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: Theme.primaryLabel
                            selectByMouse: true
                            // Set from the store only when it holds another text than the
                            // field (a move, or an edit it cut to the bounds), so typing keeps
                            // the cursor where it is.
                            readonly property string stored: toneRow.tone.name ?? ""
                            onStoredChanged: if (text !== stored) text = stored
                            onTextEdited: section.vm.setToneName(toneRow.index, text)
                            Component.onCompleted: text = stored
                            Keys.onPressed: (event) => nameEditing.keyPressed(event)
                            Accessible.role: Accessible.EditableText
                            Accessible.name: qsTr("Name of tone %1").arg(toneRow.index + 1)
                            FieldEditing {
                                id: nameEditing
                                clipboard: section.vm
                            }
                        }

                        Divider { width: parent.width }

                        Item {
                            width: parent.width
                            height: instructionEditor.height

                            TextEdit {
                                id: instructionEditor
                                objectName: "toneInstruction_" + toneRow.index
                                width: parent.width
                                height: Math.max(implicitHeight, 32)
                                activeFocusOnTab: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                selectByMouse: true
                                font.family: Theme.fontFamily
                                renderType: Theme.textRenderType
                                font.pixelSize: 12
                                color: Theme.primaryLabel
                                selectionColor: Theme.alpha(Theme.purple, 0.35)
                                selectedTextColor: Theme.primaryLabel
                                readonly property string stored: toneRow.tone.instruction ?? ""
                                onStoredChanged: {
                                    if (text === stored)
                                        return
                                    const at = cursorPosition
                                    text = stored
                                    cursorPosition = Math.min(at, length)
                                }
                                onTextChanged: section.vm.setToneInstruction(toneRow.index, text)
                                Component.onCompleted: text = stored
                                // One line, however it wraps: Return presses "Done" as in the
                                // single-line fields, rather than starting a line the tone
                                // would not keep.
                                Keys.onReturnPressed: section.vm.done()
                                Keys.onEnterPressed: section.vm.done()
                                Keys.onPressed: (event) => instructionEditing.keyPressed(event)
                                Accessible.role: Accessible.EditableText
                                Accessible.name: qsTr("Instruction of tone %1").arg(toneRow.index + 1)
                                Accessible.description: qsTr("How the rewrite should sound, at most %1 characters")
                                                            .arg(section.vm.toneInstructionLimit)
                                Accessible.focusable: true
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.IBeamCursor
                                    acceptedButtons: Qt.NoButton
                                }
                                FieldEditing {
                                    id: instructionEditing
                                    clipboard: section.vm
                                    multiLine: true
                                }
                            }

                            Caption {
                                anchors.fill: instructionEditor
                                visible: instructionEditor.length === 0
                                text: qsTr("How it should sound, e.g. “plain English for a customer, no jargon”")
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: Theme.alpha(Theme.secondaryLabel, 0.7)
                                Accessible.ignored: true
                            }
                        }

                        Caption {
                            objectName: "toneCount_" + toneRow.index
                            anchors.right: parent.right
                            text: (toneRow.tone.instructionLength ?? 0) + " / " +
                                  section.vm.toneInstructionLimit
                            font.pixelSize: 10
                            Accessible.ignored: true
                        }
                    }
                }

                ToggleSwitch {
                    id: showSwitch
                    objectName: "showTone_" + toneRow.index
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    checked: toneRow.tone.visible ?? true
                    // The last tone the popup shows stays.
                    enabled: !checked || (toneRow.tone.canHide ?? true)
                    opacity: enabled ? 1 : 0.4
                    onToggled: section.vm.setToneVisible(toneRow.index, checked)
                    Accessible.name: qsTr("Show %1").arg(toneRow.label)
                }

                Item {
                    id: removeSlot
                    width: remove.width
                    height: remove.height
                    anchors.verticalCenter: parent.verticalCenter
                    PlainButton {
                        id: remove
                        objectName: "removeTone_" + toneRow.index
                        visible: !toneRow.builtIn
                        name: "minus.circle.fill"
                        color: Theme.alpha(Theme.red, 0.7)
                        pointSize: 14
                        slack: 3
                        accessibleName: qsTr("Remove %1").arg(toneRow.label)
                        onClicked: {
                            // The row goes with the removal: what comes after needs no name of it.
                            const tonesSection = section
                            const index = toneRow.index
                            const byKeyboard = activeFocus
                            tonesSection.vm.removeTone(index)
                            if (byKeyboard)
                                tonesSection.focusAfterRemoval(index)
                        }
                    }
                }
            }
        }
    }

    PlainButton {
        objectName: "addToneButton"
        visible: section.vm.canAddTone
        name: "plus"
        pointSize: 12
        text: qsTr("Add tone")
        color: Theme.purple
        onClicked: {
            section.vm.addTone()
            const row = rows.itemAt(rows.count - 1)
            row?.nameField.forceActiveFocus(Qt.TabFocusReason)
            // The new tone whole, its instruction too, not only the field that has the focus.
            if (row)
                section.revealRequested(row)
        }
    }
}
