// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The settings page's update checks: the daily check on or off, a check by hand with when
// the last one ran, and the newer release once one is known, with its download.
Column {
    id: section

    required property SettingsViewModel vm

    spacing: 20

    SectionLabel { title: qsTr("Updates") }

    Column {
        width: parent.width
        spacing: 12

        ToggleSwitch {
            objectName: "autoCheckToggle"
            text: qsTr("Check for updates automatically")
            checked: section.vm.updateCheckEnabled
            onToggled: section.vm.updateCheckEnabled = checked
        }

        Item {
            width: parent.width
            height: checkButton.height

            FilledButton {
                id: checkButton
                objectName: "checkButton"
                // At the leading end, the last check's time at the trailing one, either way round.
                anchors.left: parent.left
                enabled: !section.vm.isCheckingForUpdates
                text: section.vm.isCheckingForUpdates ? qsTr("Checking...") : qsTr("Check for Updates")
                fontSize: 11
                horizontalPadding: 12
                verticalPadding: 6
                fadesWhole: true
                onClicked: section.vm.checkForUpdates()
                Spinner {
                    objectName: "checkSpinner"
                    visible: section.vm.isCheckingForUpdates
                    // A small spinner at 60 %.
                    width: 10
                    height: 10
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.white
                }
                Icon {
                    objectName: "checkIcon"
                    visible: !section.vm.isCheckingForUpdates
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
                text: section.vm.lastCheckedText
                font.pixelSize: 10
            }
        }

        RoundedRectangle {
            id: updateBox
            objectName: "updateBox"
            visible: section.vm.showsUpdate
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
                    Caption {
                        objectName: "updateTitle"
                        width: parent.width
                        elide: Text.ElideRight
                        text: section.vm.updateTitle
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.primaryLabel
                    }
                    Caption {
                        objectName: "releaseNotes"
                        width: parent.width
                        text: section.vm.releaseNotes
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
                    text: qsTr("Download")
                    fontSize: 10
                    horizontalPadding: 8
                    verticalPadding: 4
                    radius: 4
                    fill: Theme.green
                        fadesWhole: true
                    onClicked: section.vm.download()
                }
            }
        }
    }
}
