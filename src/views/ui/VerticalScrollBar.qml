// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The vertical scroll bar of a Flickable, drawn with plain items so that a view which needs no
// other control loads no controls library for it. Placed over the Flickable's right edge: a
// thin rounded handle, shown only while the content is taller than the view, faint at rest and
// stronger while scrolling, pressed or hovered. The handle drags; a press on the track beside
// it brings the handle's middle there first.
Item {
    id: bar

    required property Flickable flickable
    property real padding: 2
    // The handle's strength at rest; it is 0.6 while scrolling, pressed or hovered.
    property real restOpacity: 0.25
    // The part of the content in view and where it starts, both from 0 to 1.
    readonly property real size: Math.max(0, Math.min(1, flickable.visibleArea.heightRatio))
    readonly property real position: flickable.visibleArea.yPosition
    readonly property bool pressed: pointer.pressed
    readonly property bool hovered: pointer.containsMouse
    readonly property bool active: flickable.movingVertically || pressed || hovered
    // Never shorter than it is wide.
    readonly property real minimumSize: height > 0 ? Math.min(1, width / height) : 0

    readonly property real trackLength: Math.max(0, height - 2 * padding)
    // Where the handle starts and how long it is, from 0 to 1 of the track: a handle kept at
    // its minimum size travels a shorter track; content pulled past either end shortens it.
    readonly property real stretchedPosition: minimumSize > size && size !== 1
        ? position / (1 - size) * (1 - minimumSize) : position
    readonly property real visualSize: Math.max(minimumSize, Math.min(
        Math.max(size, minimumSize) + Math.min(0, stretchedPosition),
        Math.max(0, 1 - stretchedPosition)))
    readonly property real visualPosition: Math.max(0, Math.min(stretchedPosition, 1 - visualSize))

    implicitWidth: handle.implicitWidth + 2 * padding

    function scrollTo(newPosition) {
        const p = Math.max(0, Math.min(1 - size, newPosition))
        flickable.contentY = flickable.originY + p * flickable.contentHeight
    }
    // Where along the content a point of the track stands, for a handle of minimum size too.
    function positionAt(y) {
        const p = trackLength > 0 ? (y - padding) / trackLength : 0
        return minimumSize > size && minimumSize !== 1 ? p * (1 - size) / (1 - minimumSize) : p
    }

    Accessible.role: Accessible.ScrollBar
    Accessible.name: qsTr("Scroll")
    Accessible.pressed: pressed
    Accessible.onIncreaseAction: scrollTo(position + 0.1)
    Accessible.onDecreaseAction: scrollTo(position - 0.1)

    RoundedRectangle {
        id: handle
        objectName: "scrollHandle"
        x: bar.padding
        y: bar.padding + bar.visualPosition * bar.trackLength
        width: bar.width - 2 * bar.padding
        height: bar.visualSize * bar.trackLength
        implicitWidth: 6
        radius: 3
        color: Theme.secondaryLabel
        opacity: bar.size <= 0 || bar.size >= 1 ? 0 : bar.active ? 0.6 : bar.restOpacity
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    // Presses here neither move the window nor reach the Flickable, as over any scroll bar.
    MouseArea {
        id: pointer
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.ArrowCursor
        // Where on the handle it was taken, kept through the drag.
        property real grip: 0
        onPressed: (mouse) => {
            grip = bar.positionAt(mouse.y) - bar.position
            const length = Math.max(bar.size, bar.positionAt(bar.padding + bar.minimumSize * bar.trackLength))
            if (grip < 0 || grip > length)
                grip = length / 2
            bar.scrollTo(bar.positionAt(mouse.y) - grip)
        }
        onPositionChanged: (mouse) => {
            if (pressed)
                bar.scrollTo(bar.positionAt(mouse.y) - grip)
        }
    }
}
