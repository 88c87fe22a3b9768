// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// What a button drawn by its own items shares: it takes a click (a pointer may miss it by
// `slack` on every side), a screen reader's press, and, once Tab has given it the keyboard
// focus, which a ring shows, Space (on its release, as buttons do) and Return. Disabled, it
// takes none of them and Tab passes it by. A click does not take the focus: Return then still
// reaches the window's default button.
Item {
    id: button

    property real slack: 0
    // The corners of the button's face, which the focus ring follows.
    property real radius: 0
    readonly property bool hovered: mouse.containsMouse
    // Pressed, by the pointer or by Space.
    readonly property bool down: mouse.pressed || spaceDown
    property bool spaceDown: false

    signal clicked()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: if (enabled) clicked()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Space && event.modifiers === Qt.NoModifier) {
            if (!event.isAutoRepeat)
                spaceDown = true
            event.accepted = true
        } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                   && (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier) {
            if (!event.isAutoRepeat)
                clicked()
            event.accepted = true
        }
    }
    Keys.onReleased: (event) => {
        if (event.key !== Qt.Key_Space || event.isAutoRepeat || !spaceDown)
            return
        spaceDown = false
        event.accepted = true
        clicked()
    }
    onActiveFocusChanged: if (!activeFocus) spaceDown = false

    MouseArea {
        id: mouse
        anchors.fill: parent
        anchors.margins: -button.slack
        hoverEnabled: true
        onClicked: button.clicked()
    }

    FocusRing { cornerRadius: button.radius }
}
