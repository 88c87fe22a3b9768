// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The settings page's writing samples: an editor for each, each with its remove button, and
// "Add sample" while there are fewer than the model allows. The keyboard stays with the
// samples: a sample added takes the focus, and after a remove by the keyboard the focus moves
// to the sample that took its place (or to "Add sample" after the last one).
Column {
    id: section

    required property SettingsViewModel vm

    spacing: 20

    function focusAfterRemoval(index) {
        const row = samples.itemAt(index) ?? samples.itemAt(index - 1)
        if (samples.itemAt(index) || !addButton.visible)
            row?.editor.forceActiveFocus(Qt.TabFocusReason)
        else
            addButton.forceActiveFocus(Qt.TabFocusReason)
    }

    SectionLabel { title: qsTr("Writing Samples") }

    Caption {
        objectName: "samplesIntro"
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("Paste examples of your writing. The more varied, the better.")
        font.pixelSize: 12
    }

    Repeater {
        id: samples
        objectName: "samples"
        // A count, not the list: editing a sample keeps its editor and cursor.
        model: section.vm.sampleCount

        Row {
            id: sampleRow
            required property int index
            readonly property alias editor: editor
            objectName: "sampleRow_" + index
            width: section.width
            spacing: 8

            RoundedRectangle {
                width: sampleRow.width - removeButton.width - sampleRow.spacing
                height: Math.max(70, editor.implicitHeight + 16)
                radius: 8
                antialiasing: true
                color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                // Keyboard focus: the accent outline, as on onboarding's editor.
                border.width: editor.activeFocus ? 1.5 : 1
                border.color: editor.activeFocus ? Theme.alpha(Theme.purple, 0.7)
                                                 : Theme.alpha(Theme.secondaryLabel, 0.2)

                TextEdit {
                    id: editor
                    objectName: "sampleEditor_" + sampleRow.index
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: parent.height - 16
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
                    text: section.vm.examples[sampleRow.index] ?? ""
                    onTextChanged: section.vm.setSample(sampleRow.index, text)
                    Keys.onPressed: (event) => editing.keyPressed(event)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Writing sample %1").arg(sampleRow.index + 1)
                    Accessible.multiLine: true
                    Accessible.focusable: true
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        cursorShape: Qt.IBeamCursor
                        acceptedButtons: Qt.NoButton
                    }
                    FieldEditing {
                        id: editing
                        clipboard: section.vm
                        multiLine: true
                    }
                }
            }

            Item {
                id: removeButton
                width: remove.width
                height: remove.height + 4
                PlainButton {
                    id: remove
                    objectName: "removeButton_" + sampleRow.index
                    y: 4
                    name: "minus.circle.fill"
                    color: Theme.alpha(Theme.red, 0.7)
                    pointSize: 14
                    slack: 3
                    accessibleName: qsTr("Remove sample %1").arg(sampleRow.index + 1)
                    onClicked: {
                        // The row goes with the removal: what comes after needs no name of it.
                        const samplesSection = section
                        const index = sampleRow.index
                        const byKeyboard = activeFocus
                        samplesSection.vm.removeSample(index)
                        if (byKeyboard)
                            samplesSection.focusAfterRemoval(index)
                    }
                }
            }
        }
    }

    PlainButton {
        id: addButton
        objectName: "addSampleButton"
        visible: section.vm.canAddSample
        name: "plus"
        pointSize: 12
        text: qsTr("Add sample")
        color: Theme.purple
        onClicked: {
            section.vm.addSample()
            samples.itemAt(samples.count - 1)?.editor.forceActiveFocus(Qt.TabFocusReason)
        }
    }
}
