// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import Quorvel

// The content of the settings window: the API token, the writing samples, the tones, the
// update checks and the shortcut (a file of its own each), on one scrolling page. Every edit goes to the model at once;
// there is no Save. The view draws the model and forwards clicks.
//
// The view is a focus scope: when the control that had the keyboard focus is disabled (the
// check button while a check runs) the focus comes back here, where Return and Escape still
// work, and returns to the control once it is enabled again.
FocusScope {
    id: root
    // A right-to-left language mirrors the whole view, as Qt mirrors its own widgets.
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    required property SettingsViewModel vm
    required property GlobalShortcut shortcut

    width: 480
    height: 580
    focus: true

    // Return presses "Done", the default button, wherever the focus is, except on another
    // button, which it presses, and in a sample's editor, where it starts a new line. Escape
    // closes the window as "Done" does.
    Keys.onReturnPressed: root.vm.done()
    Keys.onEnterPressed: root.vm.done()
    Keys.onEscapePressed: root.vm.done()

    // The page follows the keyboard: the control that takes the focus is scrolled into view,
    // and so is the text cursor of an editor while it moves.
    Connections {
        target: root.Window
        function onActiveFocusItemChanged() { root.reveal(root.Window.activeFocusItem) }
    }
    Connections {
        target: root.Window.activeFocusItem
        ignoreUnknownSignals: true
        function onCursorRectangleChanged() {
            const editor = root.Window.activeFocusItem
            root.reveal(editor, editor.cursorRectangle)
        }
    }

    // Scrolls the page as little as it takes to show `area` of the item (all of it unless
    // given) with a margin of the page's spacing around it; an item taller than the page
    // shows its top.
    function reveal(item, area) {
        let inPage = item
        while (inPage && inPage !== page)
            inPage = inPage.parent
        if (!inPage)
            return
        // Rows added or removed this moment are placed first.
        for (let p = item.parent; p; p = p.parent) {
            if (typeof p.forceLayout === "function")
                p.forceLayout()
            if (p === page)
                break
        }
        const r = area ?? Qt.rect(0, 0, item.width, item.height)
        const margin = page.spacing
        const top = item.mapToItem(page, r.x, r.y).y + page.y - margin
        const bottom = top + r.height + 2 * margin
        let y = scrollArea.contentY
        if (bottom - top > scrollArea.height || top < y)
            y = top
        else if (bottom > y + scrollArea.height)
            y = bottom - scrollArea.height
        scrollArea.contentY = Math.max(0, Math.min(y, scrollArea.contentHeight - scrollArea.height))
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
                        onRevealRequested: item => root.reveal(item)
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
                text: qsTr("Changes save automatically")
                font.pixelSize: 11
            }

            // Without a tray, the only place to quit from.
            FooterButton {
                objectName: "quitButton"
                anchors { right: doneButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                height: doneButton.height
                radius: 6
                visible: root.vm.offersQuit
                text: qsTr("Quit Quorvel")
                onClicked: root.vm.quit()
            }

            FilledButton {
                id: doneButton
                objectName: "doneButton"
                anchors { right: parent.right; rightMargin: 20; verticalCenter: parent.verticalCenter }
                text: qsTr("Done")
                horizontalPadding: 14
                verticalPadding: 5
                fadesWhole: true
                // What Return presses; a screen reader says so.
                Accessible.defaultButton: true
                onClicked: root.vm.done()
            }
        }
    }
}
