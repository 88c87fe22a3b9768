// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import Quorvel

// The content of the result popup: header, the selected text, the tone chips, the
// rewrite as it streams in, and Retry / Copy / Replace. It draws the model and forwards
// clicks; what happens on them is the model's business.
//
// The view is a focus scope: when the button that had the keyboard focus is disabled (Retry
// while a rewrite runs), the focus comes back here, where Escape still closes the popup, and
// returns to the button once it is enabled again.
FocusScope {
    id: root
    // A right-to-left language mirrors the whole view, as Qt mirrors its own widgets.
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    required property PopupViewModel vm

    // True for 1.8 s after each press of Copy.
    property bool copied: false
    property url logoSource: "qrc:/qt/qml/Quorvel/icons/logo.svg"
    readonly property bool isLoading: vm.isLoading
    // resultText is not read here: every read hands the script engine the whole text, and
    // its collector then runs more often the longer the rewrite grows. The paragraphs are
    // non-empty exactly when the text is.
    readonly property bool hasResult: vm.hasResult

    width: 360
    height: 500
    focus: true

    Keys.onEscapePressed: closeWindow()

    function closeWindow() {
        if (Window.window)
            Window.window.close()
    }

    Connections {
        target: root.vm
        function onCloseRequested() { root.closeWindow() }
        // Heard only while the popup is on screen: a closed popup's rewrite ends unannounced.
        function onAnnouncementChanged() {
            announcer.announce(root.onScreen ? root.vm.announcement : "")
        }
    }

    Announcer {
        id: announcer
        objectName: "announcer"
    }

    // The window is frameless: its header and empty background are the handle that moves
    // it. The boxes and the tone row are not: a press there scrolls or clicks.
    signal moveStarted()
    function startMove() {
        moveStarted()
        if (Window.window)
            Window.window.startSystemMove()
    }

    // The tone `step` places from the one at `index` (0: that one) takes the focus, if there
    // is one there.
    function focusTone(index, step) {
        const pill = toneRepeater.itemAt(index + step)
        if (pill)
            pill.forceActiveFocus(Qt.TabFocusReason)
    }
    // A tone that takes the focus is scrolled into view, in the row and in the page.
    function revealTone(pill) {
        const x = pill.mapToItem(toneRow, 0, 0).x + toneRow.x
        const maxX = Math.max(0, toneScroller.contentWidth - toneScroller.width)
        if (x - 3 < toneScroller.contentX)
            toneScroller.contentX = Math.max(0, x - 3)
        else if (x + pill.width + 3 > toneScroller.contentX + toneScroller.width)
            toneScroller.contentX = Math.min(maxX, x + pill.width + 3 - toneScroller.width)
        const y = pill.mapToItem(sections, 0, 0).y + sections.y
        const maxY = Math.max(0, scrollArea.contentHeight - scrollArea.height)
        if (y - 8 < scrollArea.contentY)
            scrollArea.contentY = Math.max(0, y - 8)
        else if (y + pill.height + 8 > scrollArea.contentY + scrollArea.height)
            scrollArea.contentY = Math.min(maxY, y + pill.height + 8 - scrollArea.height)
    }

    function handleCopy() {
        vm.copy()
        copied = true
        // One reset per press, so a second press does not stretch the first one's feedback.
        copyReset.createObject(root)
    }

    Component {
        id: copyReset
        Timer {
            interval: 1800
            running: true
            onTriggered: {
                root.copied = false
                destroy()
            }
        }
    }

    // A rewrite starts each time the popup is put on screen, whether the window was
    // already visible when this view completed or becomes visible later.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    property bool startedForThisShowing: false
    onOnScreenChanged: showingChanged()
    Component.onCompleted: showingChanged()
    function showingChanged() {
        if (!onScreen) {
            startedForThisShowing = false
            return
        }
        if (startedForThisShowing)
            return
        startedForThisShowing = true
        vm.shown()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    MouseArea {
        anchors.fill: parent
        onPressed: root.startMove()
    }

    WindowHeader {
        id: header
        anchors { top: parent.top; left: parent.left; right: parent.right }
        logoSource: root.logoSource
        onCloseClicked: root.closeWindow()
    }

    RoundedRectangle {
        id: topDivider
        anchors { top: header.bottom; left: parent.left; right: parent.right }
        height: Theme.hairline(Screen.devicePixelRatio)
        color: Theme.separator
    }

    Flickable {
        id: scrollArea
        objectName: "scrollArea"
        anchors { top: topDivider.bottom; bottom: bottomDivider.top; left: parent.left; right: parent.right }
        contentWidth: width
        contentHeight: sections.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        MouseArea {
            width: scrollArea.contentWidth
            height: Math.max(scrollArea.contentHeight, scrollArea.height)
            onPressed: root.startMove()
        }

        Column {
            id: sections
            x: 16
            y: 16
            width: scrollArea.width - 32
            spacing: 16

            Column {
                width: parent.width
                spacing: 6
                SectionLabel { title: qsTr("Original") }
                RoundedRectangle {
                    objectName: "originalBox"
                    width: parent.width
                    height: originalText.height + 20
                    radius: 10
                    antialiasing: true
                    color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                    // Not a handle for moving the window; a drag here scrolls.
                    MouseArea { anchors.fill: parent }
                    Text {
                        id: originalText
                        objectName: "originalText"
                        x: 10
                        y: 10
                        width: parent.width - 20
                        // The start of the selection only: enough to fill four lines, cheap to
                        // lay out however long the selection is.
                        text: root.vm.hasOriginalText ? root.vm.originalExcerpt : qsTr("No text selected")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        renderType: Theme.textRenderType
                        font.pixelSize: 12
                        color: Theme.secondaryLabel
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: qsTr("Original")
                    }
                }
            }

            Text {
                objectName: "noticeText"
                width: parent.width
                visible: root.vm.notice !== ""
                text: root.vm.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                renderType: Theme.textRenderType
                font.pixelSize: 11
                color: Theme.orange
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Column {
                width: parent.width
                spacing: 8
                SectionLabel { title: qsTr("Tone") }
                Item {
                    id: toneArea
                    width: parent.width
                    height: toneRow.height
                    // The pills' side padding shrinks from 12 towards 6 as far as it takes
                    // for all the tones to fit; a font too wide even for that leaves the row to
                    // scroll, with the wheel as well as by dragging.
                    readonly property real labelsWidth: {
                        let sum = 0
                        for (let i = 0; i < toneRepeater.count; ++i) {
                            const pill = toneRepeater.itemAt(i)
                            if (pill)
                                sum += pill.label.implicitWidth
                        }
                        return sum
                    }
                    readonly property real pillPadding: toneRepeater.count === 0 ? 12
                        : Math.max(6, Math.min(12, Math.floor(
                              (width - labelsWidth - toneRow.spacing * (toneRepeater.count - 1))
                              / (2 * toneRepeater.count))))
                    readonly property bool scrolls: toneScroller.contentWidth > toneScroller.width + 0.5
                    // Wider and taller than the row by the focus ring, which it would clip
                    // otherwise.
                    Flickable {
                        id: toneScroller
                        objectName: "toneScroller"
                        anchors { fill: parent; margins: -3 }
                        contentWidth: toneRow.width + 6
                        contentHeight: toneRow.height + 6
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Row {
                            id: toneRow
                            x: 3
                            y: 3
                            spacing: 6
                            Repeater {
                                id: toneRepeater
                                model: root.vm.tones
                                TonePill {
                                    required property string modelData
                                    required property int index
                                    objectName: "tonePill_" + modelData
                                    title: root.vm.toneTitle(modelData)
                                    horizontalPadding: toneArea.pillPadding
                                    isSelected: modelData === root.vm.selectedTone
                                    action: function() { root.vm.selectTone(modelData) }
                                    // One stop for Tab, the chosen tone; the arrows move
                                    // between the tones, Space or Return chooses one.
                                    activeFocusOnTab: isSelected
                                    Keys.onLeftPressed: root.focusTone(index, toneRow.mirrored ? 1 : -1)
                                    Keys.onRightPressed: root.focusTone(index, toneRow.mirrored ? -1 : 1)
                                    Keys.onUpPressed: root.focusTone(index, -1)
                                    Keys.onDownPressed: root.focusTone(index, 1)
                                    Keys.onPressed: (event) => {
                                        if (event.key === Qt.Key_Home)
                                            root.focusTone(0, 0)
                                        else if (event.key === Qt.Key_End)
                                            root.focusTone(toneRepeater.count - 1, 0)
                                    }
                                    onActiveFocusChanged: if (activeFocus) root.revealTone(this)
                                }
                            }
                            readonly property bool mirrored: effectiveLayoutDirection === Qt.RightToLeft
                        }
                    }
                    MouseArea {
                        objectName: "toneWheel"
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        // A row that fits leaves the wheel to the scroll area around it.
                        onWheel: (wheel) => {
                            const delta = wheel.pixelDelta.x !== 0 || wheel.pixelDelta.y !== 0
                                ? (wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.pixelDelta.y)
                                : (wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y) / 120 * 40
                            if (!toneArea.scrolls || delta === 0) {
                                wheel.accepted = false
                                return
                            }
                            const maxX = toneScroller.contentWidth - toneScroller.width
                            toneScroller.contentX = Math.max(0, Math.min(maxX, toneScroller.contentX - delta))
                        }
                    }
                    // Soft edges where more pills lie out of view.
                    Rectangle {
                        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                        width: 18
                        visible: toneScroller.contentX > 1
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.windowBackground }
                            GradientStop { position: 1; color: Theme.alpha(Theme.windowBackground, 0) }
                        }
                    }
                    Rectangle {
                        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
                        width: 18
                        visible: toneScroller.contentX < toneScroller.contentWidth - toneScroller.width - 1
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Theme.alpha(Theme.windowBackground, 0) }
                            GradientStop { position: 1; color: Theme.windowBackground }
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 6
                SectionLabel { title: qsTr("Stylized") }
                ResultBox {
                    id: resultBox
                    objectName: "resultBox"
                    width: parent.width
                    // Not a handle for moving the window: a drag here scrolls the result.
                    MouseArea { anchors.fill: parent; z: -1 }
                    phase: root.vm.state === PopupViewModel.Loading ? ResultBox.Waiting
                           : root.vm.state === PopupViewModel.Error ? ResultBox.Failed
                           : ResultBox.Showing
                    errorMessage: root.vm.errorMessage
                    // A rewrite cut short keeps what arrived on screen, above the error.
                    textKept: root.hasResult
                    paragraphs: root.vm.resultParagraphs
                    busy: root.isLoading
                    textSource: () => root.vm.resultText
                    Accessible.description: qsTr("Stylized")
                }
            }
        }
    }

    VerticalScrollBar {
        id: scrollBar
        objectName: "scrollBar"
        flickable: scrollArea
        anchors { top: scrollArea.top; bottom: scrollArea.bottom; right: scrollArea.right }
    }

    RoundedRectangle {
        id: bottomDivider
        anchors { bottom: footer.top; left: parent.left; right: parent.right }
        height: Theme.hairline(Screen.devicePixelRatio)
        color: Theme.separator
    }

    Item {
        id: footer
        anchors { bottom: parent.bottom; left: parent.left; right: parent.right }
        height: buttons.height + 20

        // A disabled button takes no press, and a press that falls through to the background
        // starts a window move (one the window manager can stay in, swallowing the next
        // keys): these take it in the button's place and do nothing.
        Repeater {
            model: [retryButton, copyButton, replaceButton]
            MouseArea {
                required property Item modelData
                objectName: "pressGuard"
                x: buttons.x + modelData.x
                y: buttons.y + modelData.y
                width: modelData.width
                height: modelData.height
            }
        }

        Row {
            id: buttons
            x: 12
            y: 10
            spacing: 8
            readonly property real buttonWidth: (footer.width - 24 - 2 * spacing) / 3
            // The three stand on one line at one height, the tallest label's.
            readonly property real buttonHeight: Math.max(retryButton.implicitHeight,
                                                          copyButton.implicitHeight)

            FooterButton {
                id: retryButton
                objectName: "retryButton"
                width: buttons.buttonWidth
                height: buttons.buttonHeight
                text: qsTr("↺ Retry")
                accessibleName: qsTr("Retry")
                enabled: !root.isLoading
                onClicked: root.vm.run()
            }

            ButtonItem {
                id: copyButton
                objectName: "copyButton"
                width: buttons.buttonWidth
                height: buttons.buttonHeight
                implicitHeight: copyLabel.implicitHeight + 16
                radius: 10
                enabled: !root.isLoading && root.hasResult
                opacity: enabled ? 1 : 0.4
                Accessible.name: copyLabel.text
                onClicked: root.handleCopy()
                RoundedRectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    antialiasing: true
                    color: copyButton.hovered ? Qt.darker(Theme.purple, 1.08) : Theme.purple
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    opacity: copyButton.down ? 0.75 : 1
                    Icon {
                        objectName: "copyCheckmark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: root.copied
                        name: "checkmark"
                        pointSize: 13
                        bold: true
                        color: Theme.green
                    }
                    Text {
                        id: copyLabel
                        objectName: "copyLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.copied ? qsTr("Copied!") : qsTr("Copy")
                        font.family: Theme.fontFamily
                        renderType: Theme.textRenderType
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.white
                    }
                }
            }

            FooterButton {
                id: replaceButton
                objectName: "replaceButton"
                width: buttons.buttonWidth
                height: buttons.buttonHeight
                text: qsTr("↵ Replace")
                accessibleName: qsTr("Replace")
                enabled: !root.isLoading && root.hasResult
                onClicked: root.vm.replace()
            }
        }
    }
}
