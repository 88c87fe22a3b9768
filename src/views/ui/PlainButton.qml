// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// A button drawn as its symbol (`name`), its label, or the symbol and then the label, in one
// colour and without a fill. It dims while pressed; a pointer may miss it by `slack` on every
// side.
ButtonItem {
    id: button

    property alias name: symbol.name
    property alias pointSize: symbol.pointSize
    property alias text: label.text
    property int fontSize: 12
    property int fontWeight: Font.Normal
    property color color: Theme.primaryLabel
    property string accessibleName: text

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight
    radius: 4
    opacity: down ? 0.6 : 1
    Accessible.name: accessibleName

    Row {
        id: content
        spacing: 4
        Icon {
            id: symbol
            anchors.verticalCenter: parent.verticalCenter
            visible: name !== ""
            color: button.color
        }
        Text {
            id: label
            visible: text !== ""
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: button.fontSize
            font.weight: button.fontWeight
            color: button.color
        }
    }
}
