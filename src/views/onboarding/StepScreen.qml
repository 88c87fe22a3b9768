// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import Quorvel

// What the welcome, token and sample screens share: a leading-aligned column without
// spacing (gaps are explicit spacers), padded 28 left, right and below, and the entrance:
// 50 ms after the screen is shown its elements fade in and slide up along one spring.
Item {
    id: screen

    // False until the entrance starts; appearProgress follows it along the spring.
    property bool appear: false
    property real appearProgress: 0
    readonly property real fade: Math.max(0, Math.min(1, appearProgress))

    default property alias content: column.data

    // The downward offset of an element that rises by `points` as it fades in.
    function rise(points) {
        return (1 - appearProgress) * points
    }

    onAppearChanged: appearProgress = appear ? 1 : 0
    Behavior on appearProgress { ResponseSpring { response: 0.5; dampingFraction: 0.75 } }

    Timer {
        interval: 50
        running: true
        onTriggered: screen.appear = true
    }

    ColumnLayout {
        id: column
        anchors {
            fill: parent
            leftMargin: 28
            rightMargin: 28
            bottomMargin: 28
        }
        spacing: 0
    }
}
