// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic as Controls
import Quorvel

// A plain text button in the secondary colour ("Clear", "Skip for now"). Tab gives it the
// keyboard focus, which a ring shows; Space and Return press it then.
Controls.AbstractButton {
    id: button

    property int pixelSize: 12

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt Quick's buttons take a screen reader's press only through this handler.
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) clicked() }
    Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) clicked() }

    background: Item {
        FocusRing {
            cornerRadius: 1
            shown: button.activeFocus
        }
    }
    contentItem: Text {
        text: button.text
        font.family: Theme.fontFamily
        renderType: Theme.textRenderType
        font.pixelSize: button.pixelSize
        color: button.hovered ? Theme.primaryLabel : Theme.secondaryLabel
        opacity: button.pressed ? 0.7 : 1
        Accessible.ignored: true
    }
}
