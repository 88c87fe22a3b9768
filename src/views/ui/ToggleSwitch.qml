// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel
import QtQuick.Controls.Basic as Controls

// An on/off switch with its label after it: a purple capsule while on, read out as a check
// box. Tab gives it the keyboard focus, which a ring around the capsule shows; Space flips it.
Controls.Switch {
    id: toggle

    padding: 0
    focusPolicy: Qt.TabFocus
    spacing: 8
    font.family: Theme.fontFamily
    font.pixelSize: 12
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    // A screen reader's press flips it as a click does, toggled() and all: left to Qt, it
    // flips the look and tells no one, so the setting behind it stays as it was.
    Accessible.onPressAction: flip()
    Accessible.onToggleAction: flip()
    function flip() {
        if (!enabled)
            return
        toggle.toggle() // the id, not the method, is what a bare toggle names here
        toggle.toggled()
    }

    indicator: RoundedRectangle {
        x: toggle.mirrored ? toggle.width - width - toggle.rightPadding : toggle.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 26
        implicitHeight: 15
        radius: height / 2
        antialiasing: true
        color: toggle.checked ? Theme.purple : Theme.alpha(Theme.labelBase, 0.2)
        Behavior on color { ColorAnimation { duration: 120 } }
        RoundedRectangle {
            // On towards the trailing end, as the label reads.
            x: toggle.checked !== toggle.mirrored ? parent.width - width - 2 : 2
            anchors.verticalCenter: parent.verticalCenter
            width: parent.height - 4
            height: width
            radius: width / 2
            antialiasing: true
            color: Theme.white
            Behavior on x { NumberAnimation { duration: 120 } }
        }
        FocusRing {
            cornerRadius: parent.radius
            shown: toggle.activeFocus
        }
    }
    contentItem: Text {
        leftPadding: toggle.mirrored ? 0 : toggle.indicator.width + toggle.spacing
        rightPadding: toggle.mirrored ? toggle.indicator.width + toggle.spacing : 0
        text: toggle.text
        font: toggle.font
        renderType: Theme.textRenderType
        color: Theme.primaryLabel
        verticalAlignment: Text.AlignVCenter
    }
}
