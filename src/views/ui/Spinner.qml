// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// An indeterminate spinner: twelve spokes whose brightness runs round, the way desktop
// spinners draw it. 32 across at full size; scale it for a smaller control.
Item {
    id: spinner

    property color color: Theme.primaryLabel
    property bool running: visible

    implicitWidth: 32
    implicitHeight: 32

    property int step: 0

    NumberAnimation on step {
        from: 0
        to: 12
        duration: 1000
        loops: Animation.Infinite
        running: spinner.running
    }

    Repeater {
        model: 12
        RoundedRectangle {
            required property int index
            x: (spinner.width - width) / 2
            y: spinner.height * 0.03
            width: spinner.width * 0.08
            height: spinner.height * 0.27
            radius: width / 2
            antialiasing: true
            color: spinner.color
            // The leading spoke is brightest; the ones behind it fade out.
            opacity: 1 - ((spinner.step - index + 12) % 12) / 12 * 0.8
            transform: Rotation {
                origin.x: width / 2
                origin.y: spinner.height / 2 - spinner.height * 0.03
                angle: index * 30
            }
        }
    }
}
