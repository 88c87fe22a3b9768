// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// A framed box for text that is being produced: a spinner while it is awaited, a warning
// with the message when it failed, otherwise the text itself, one paragraph per row of
// `paragraphs` (a model with a `text` role). A failure after some text (`textKept`) shows
// the text and the warning below it: what arrived stays readable. The box grows with its
// text and is never shorter than `minimumHeight`.
//
// To a screen reader the box is a label reading what it shows. While `busy` (the text still
// growing) it reads the waiting line; once the text is whole, the text, asked of
// `textSource` then and not with every piece that arrives.
RoundedRectangle {
    id: box

    enum Phase { Waiting, Failed, Showing }

    property int phase: ResultBox.Waiting
    property string waitingText: qsTr("Reading your style…")
    property string errorMessage
    property string errorIcon: "exclamationmark.triangle"
    property var paragraphs: null
    property int textSize: 13
    property int minimumHeight: 120
    property bool textKept: false
    property bool busy: false
    // A function that returns the whole text.
    property var textSource: null

    readonly property bool showsText: phase === ResultBox.Showing
                                      || (phase === ResultBox.Failed && textKept)
    readonly property bool showsError: phase === ResultBox.Failed

    height: Math.max(minimumHeight,
                     phase === ResultBox.Waiting ? loadingContent.implicitHeight
                     : (showsText ? resultContent.implicitHeight : 0)
                       + (showsError ? errorContent.height : 0))
    radius: 10
    antialiasing: true
    color: Theme.alpha(Theme.quaternaryLabel, 0.3)
    border.width: 1
    border.color: Theme.alpha(Theme.purple, 0.2)

    Accessible.role: Accessible.StaticText
    Accessible.name: {
        if (phase === ResultBox.Waiting || (busy && phase === ResultBox.Showing))
            return waitingText
        const lines = []
        if (showsText && textSource)
            lines.push(textSource())
        if (showsError)
            lines.push(errorMessage)
        return lines.filter(line => line !== "").join("\n")
    }

    Item {
        id: loadingContent
        visible: box.phase === ResultBox.Waiting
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
                text: box.waitingText
                font.family: Theme.fontFamily
                renderType: Theme.textRenderType
                font.pixelSize: 11
                color: Theme.secondaryLabel
            }
        }
    }

    Item {
        id: errorContent
        visible: box.showsError
        anchors { left: parent.left; right: parent.right }
        // Alone it fills the box; under kept text it follows it.
        y: box.showsText ? resultContent.height - 8 : 0
        height: box.showsText ? errorColumn.implicitHeight + 28 : Math.max(implicitHeight, box.height)
        implicitHeight: errorColumn.implicitHeight + 40
        Column {
            id: errorColumn
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 10
            Icon {
                objectName: "errorIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                name: box.errorIcon
                pointSize: 17
                color: Theme.red
            }
            Text {
                objectName: "errorText"
                width: parent.width
                text: box.errorMessage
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
        visible: box.showsText
        anchors { top: parent.top; left: parent.left; right: parent.right }
        height: implicitHeight
        implicitHeight: paragraphColumn.implicitHeight + 24
        FontMetrics {
            id: resultMetrics
            font.family: Theme.fontFamily
            font.pixelSize: box.textSize
        }
        Column {
            id: paragraphColumn
            x: 12
            y: 12
            width: parent.width - 24
            Repeater {
                objectName: "resultParagraphs"
                model: box.paragraphs
                Text {
                    objectName: "resultParagraph"
                    width: paragraphColumn.width
                    height: text.length > 0 ? implicitHeight : lineHeight
                    text: model.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.round(resultMetrics.lineSpacing) + 3
                    font.family: Theme.fontFamily
                    renderType: Theme.textRenderType
                    font.pixelSize: box.textSize
                    color: Theme.primaryLabel
                }
            }
        }
    }
}
