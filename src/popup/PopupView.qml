// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic as Controls
import Quorvel

// The content of the result popup: header, the selected text, the tone chips, the
// rewrite as it streams in, and Retry / Copy / Replace. It draws the model and forwards
// clicks; what happens on them is the model's business.
Item {
    id: root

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

    // The window is frameless: its background is the handle that moves it.
    function startMove() {
        if (Window.window)
            Window.window.startSystemMove()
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
        if (vm.originalText.length > 0)
            vm.run()
    }

    component SectionLabel: Text {
        property string title
        text: title.toUpperCase()
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: Theme.secondaryLabel
    }

    component FooterButton: Rectangle {
        id: footerButton
        property alias text: footerLabel.text
        signal clicked()
        implicitHeight: footerLabel.implicitHeight + 16
        radius: 10
        antialiasing: true
        color: Theme.alpha(Theme.quaternaryLabel, footerMouse.containsMouse ? 0.8 : 0.5)
        opacity: enabled ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) clicked()
        Text {
            id: footerLabel
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 8)
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Theme.primaryLabel
            opacity: footerMouse.pressed ? 0.7 : 1
        }
        MouseArea {
            id: footerMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: footerButton.clicked()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    MouseArea {
        anchors.fill: parent
        onPressed: root.startMove()
    }

    // Header.
    Rectangle {
        id: header
        anchors { top: parent.top; left: parent.left; right: parent.right }
        height: closeButton.height + 24
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.headerTop }
            GradientStop { position: 1; color: Theme.headerBottom }
        }

        Image {
            id: logo
            objectName: "logo"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            width: 14
            height: 14
            source: root.logoSource
            sourceSize: Qt.size(14, 14)
            fillMode: Image.PreserveAspectFit
            smooth: true
            visible: status === Image.Ready
        }
        Icon {
            objectName: "logoFallback"
            anchors.centerIn: logo
            width: 14
            height: 14
            name: "sparkles"
            color: Theme.purple
            visible: !logo.visible
        }

        Text {
            anchors { left: logo.right; leftMargin: 8; verticalCenter: parent.verticalCenter }
            text: "Quorvel"
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.primaryLabel
        }

        Rectangle {
            id: closeButton
            objectName: "closeButton"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            width: closeGlyph.width + 12
            height: width
            radius: width / 2
            antialiasing: true
            color: Theme.alpha(Theme.quaternaryLabel, closeMouse.containsMouse ? 0.9 : 0.5)
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            Accessible.onPressAction: root.closeWindow()
            Icon {
                id: closeGlyph
                anchors.centerIn: parent
                name: "xmark"
                pointSize: 10
                bold: true
                color: Theme.secondaryLabel
            }
            MouseArea {
                id: closeMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.closeWindow()
            }
        }
    }

    Rectangle {
        id: topDivider
        anchors { top: header.bottom; left: parent.left; right: parent.right }
        height: 1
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

        Controls.ScrollBar.vertical: Controls.ScrollBar {
            id: scrollBar
            policy: Controls.ScrollBar.AsNeeded
            padding: 2
            background: null
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: Theme.secondaryLabel
                opacity: scrollBar.size <= 0 || scrollBar.size >= 1 ? 0
                        : (scrollBar.active || scrollBar.hovered) ? 0.6 : 0.25
                Behavior on opacity { NumberAnimation { duration: 150 } }
            }
        }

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
                SectionLabel { title: "Original" }
                Rectangle {
                    width: parent.width
                    height: originalText.height + 20
                    radius: 10
                    antialiasing: true
                    color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                    Text {
                        id: originalText
                        objectName: "originalText"
                        x: 10
                        y: 10
                        width: parent.width - 20
                        text: root.vm.originalText.length > 0 ? root.vm.originalText : "No text selected"
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        renderType: Theme.textRenderType
                        font.pixelSize: 12
                        color: Theme.secondaryLabel
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 8
                SectionLabel { title: "Tone" }
                Item {
                    width: parent.width
                    height: toneRow.height
                    Flickable {
                        id: toneScroller
                        objectName: "toneScroller"
                        anchors.fill: parent
                        contentWidth: toneRow.width
                        contentHeight: toneRow.height
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Row {
                            id: toneRow
                            spacing: 6
                            Repeater {
                                model: root.vm.tones
                                TonePill {
                                    required property string modelData
                                    objectName: "tonePill_" + modelData
                                    title: modelData.charAt(0).toUpperCase() + modelData.slice(1)
                                    isSelected: modelData === root.vm.selectedTone
                                    action: function() { root.vm.selectTone(modelData) }
                                }
                            }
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
                SectionLabel { title: "Stylized" }
                Rectangle {
                    id: resultBox
                    objectName: "resultBox"
                    readonly property int modelState: root.vm.state
                    readonly property Item shown: modelState === PopupViewModel.Loading ? loadingContent
                                                  : modelState === PopupViewModel.Error ? errorContent
                                                  : resultContent
                    width: parent.width
                    height: Math.max(120, shown.implicitHeight)
                    radius: 10
                    antialiasing: true
                    color: Theme.alpha(Theme.quaternaryLabel, 0.3)
                    border.width: 1
                    border.color: Theme.alpha(Theme.purple, 0.2)

                    Item {
                        id: loadingContent
                        visible: resultBox.shown === loadingContent
                        anchors.fill: parent
                        implicitHeight: loadingColumn.implicitHeight + 40
                        Column {
                            id: loadingColumn
                            anchors.centerIn: parent
                            spacing: 10
                            Spinner {
                                objectName: "spinner"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 26
                                height: 26
                                color: Theme.secondaryLabel
                                running: loadingContent.visible
                            }
                            Text {
                                objectName: "loadingText"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Reading your style…"
                                font.family: Theme.fontFamily
                                renderType: Theme.textRenderType
                                font.pixelSize: 11
                                color: Theme.secondaryLabel
                            }
                        }
                    }

                    Item {
                        id: errorContent
                        visible: resultBox.shown === errorContent
                        anchors.fill: parent
                        implicitHeight: errorColumn.implicitHeight + 40
                        Column {
                            id: errorColumn
                            anchors.centerIn: parent
                            width: parent.width - 40
                            spacing: 10
                            Icon {
                                objectName: "errorIcon"
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "exclamationmark.triangle"
                                pointSize: 17
                                color: Theme.red
                            }
                            Text {
                                objectName: "errorText"
                                width: parent.width
                                text: root.vm.errorMessage
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                                font.family: Theme.fontFamily
                                renderType: Theme.textRenderType
                                font.pixelSize: 11
                                color: Theme.secondaryLabel
                            }
                        }
                    }

                    // One Text per paragraph: a new token re-lays out only the last one.
                    Item {
                        id: resultContent
                        objectName: "resultText"
                        visible: resultBox.shown === resultContent
                        anchors { top: parent.top; left: parent.left; right: parent.right }
                        height: implicitHeight
                        implicitHeight: paragraphs.implicitHeight + 24
                        FontMetrics {
                            id: resultMetrics
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                        }
                        Column {
                            id: paragraphs
                            x: 12
                            y: 12
                            width: parent.width - 24
                            Repeater {
                                id: paragraphRepeater
                                objectName: "resultParagraphs"
                                model: root.vm.resultParagraphs
                                Text {
                                    objectName: "resultParagraph"
                                    width: paragraphs.width
                                    height: text.length > 0 ? implicitHeight : lineHeight
                                    text: model.text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    lineHeightMode: Text.FixedHeight
                                    lineHeight: Math.round(resultMetrics.lineSpacing) + 3
                                    font.family: Theme.fontFamily
                                    renderType: Theme.textRenderType
                                    font.pixelSize: 13
                                    color: Theme.primaryLabel
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: bottomDivider
        anchors { bottom: footer.top; left: parent.left; right: parent.right }
        height: 1
        color: Theme.separator
    }

    Item {
        id: footer
        anchors { bottom: parent.bottom; left: parent.left; right: parent.right }
        height: buttons.height + 20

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
                text: "↺ Retry"
                enabled: !root.isLoading
                onClicked: root.vm.run()
            }

            Rectangle {
                id: copyButton
                objectName: "copyButton"
                width: buttons.buttonWidth
                height: buttons.buttonHeight
                implicitHeight: copyLabel.implicitHeight + 16
                radius: 10
                antialiasing: true
                color: copyMouse.containsMouse ? Qt.darker(Theme.purple, 1.08) : Theme.purple
                enabled: !root.isLoading && root.hasResult
                opacity: enabled ? 1 : 0.4
                Accessible.role: Accessible.Button
                Accessible.name: copyLabel.text
                Accessible.onPressAction: if (enabled) root.handleCopy()
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    opacity: copyMouse.pressed ? 0.75 : 1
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
                        text: root.copied ? "Copied!" : "Copy"
                        font.family: Theme.fontFamily
                        renderType: Theme.textRenderType
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.white
                    }
                }
                MouseArea {
                    id: copyMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.handleCopy()
                }
            }

            FooterButton {
                id: replaceButton
                objectName: "replaceButton"
                width: buttons.buttonWidth
                height: buttons.buttonHeight
                text: "↵ Replace"
                enabled: !root.isLoading && root.hasResult
                onClicked: {
                    const popup = root.Window.window
                    root.vm.replace(function() { if (popup) popup.close() })
                }
            }
        }
    }
}
