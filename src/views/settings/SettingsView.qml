// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import Quorvel

// The content of the settings window: the API token, the writing samples, the tones, the
// update checks and the shortcut (a file of its own each), on one scrolling page. Every edit goes to the model at once;
// there is no Save. The view draws the model and forwards clicks.
Item {
    id: root

    required property SettingsViewModel vm
    required property GlobalShortcut shortcut

    width: 480
    height: 580
    focus: true

    // Return presses "Done" wherever the focus is, except in a sample's editor, where it
    // starts a new line.
    Keys.onReturnPressed: root.vm.done()
    Keys.onEnterPressed: root.vm.done()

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

        // The page, with its scroll bar over its right edge.
        Item {
            width: parent.width
            height: root.height - header.height - footer.height - 2

            Flickable {
                id: scrollArea
                objectName: "scrollArea"
                anchors.fill: parent
                contentWidth: width
                contentHeight: page.implicitHeight + 40
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: page
                    x: 20
                    y: 20
                    width: scrollArea.width - 40
                    spacing: 20

                    TokenSection {
                        width: parent.width
                        vm: root.vm
                    }

                    Divider { width: parent.width }

                    SamplesSection {
                        width: parent.width
                        vm: root.vm
                    }

                    Divider { width: parent.width }

                    TonesSection {
                        width: parent.width
                        vm: root.vm
                    }

                    Divider { width: parent.width }

                    UpdatesSection {
                        width: parent.width
                        vm: root.vm
                    }

                    Divider { width: parent.width }

                    ShortcutSection {
                        width: parent.width
                        vm: root.vm
                        shortcut: root.shortcut
                    }
                }
            }

            VerticalScrollBar {
                id: scrollBar
                flickable: scrollArea
                anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
                restOpacity: 0.3
                // Nothing to scroll: no bar for assistive tools to find either.
                visible: scrollBar.size < 1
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
                horizontalPadding: 14
                verticalPadding: 5
                focusPolicy: Qt.NoFocus
                fadesWhole: true
                onClicked: root.vm.done()
            }
        }
    }
}
