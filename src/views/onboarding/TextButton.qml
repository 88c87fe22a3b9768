// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Controls.Basic as Controls
import Quorvel

// A plain text button in the secondary colour ("Clear", "Skip for now").
Controls.AbstractButton {
    id: button

    property int pixelSize: 12

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt Quick's buttons take a screen reader's press only through this handler.
    Accessible.onPressAction: if (enabled) clicked()

    background: RoundedRectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: 4
        color: "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.alpha(Theme.purple, 0.5)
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
