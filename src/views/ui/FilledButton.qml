// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel
import QtQuick.Controls.Basic as Controls

// A white label on a coloured fill, with symbols beside it: the items put in the button stand
// before the label, those in `trailing` after it, and only the shown ones take room. The fill
// may change under the pointer and while the button is disabled; a disabled button takes no
// press, from the pointer, the keyboard or assistive tools. Tab gives it the keyboard focus,
// which a ring shows; Space and Return press it then. A click does not take the focus, so
// Return still reaches the window's default button after one.
Controls.AbstractButton {
    id: button

    property color fill: Theme.purple
    property color hoverFill: fill
    property color disabledFill: fill
    property real radius: 6
    property int fontSize: 12
    property int fontWeight: Font.Medium
    // Pressed or disabled, the whole button fades, fill and all; otherwise a press dims the
    // label and symbols only, and the fill alone tells a disabled button.
    property bool fadesWhole: false

    default property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    spacing: 4
    opacity: !fadesWhole ? 1 : !enabled ? 0.6 : pressed ? 0.75 : 1

    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt Quick's buttons take a screen reader's press only through this handler.
    Accessible.onPressAction: if (enabled) clicked()
    // Space is the control's own; Return presses it too, as on the rest of the desktop.
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) clicked() }

    background: RoundedRectangle {
        radius: button.radius
        antialiasing: true
        color: !button.enabled ? button.disabledFill
                               : button.hovered ? button.hoverFill : button.fill
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        FocusRing {
            cornerRadius: button.radius
            shown: button.activeFocus
        }
    }

    contentItem: Row {
        spacing: button.spacing
        opacity: !button.fadesWhole && button.pressed ? 0.8 : 1
        Row {
            id: leadingSlot
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: button.fontSize
            font.weight: button.fontWeight
            color: Theme.white
            Accessible.ignored: true
        }
        Row {
            id: trailingSlot
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
