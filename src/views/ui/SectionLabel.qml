// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The small upper-case title above a section of a window, as wide as the column it heads and
// at its leading edge (the right one in a right-to-left language); in a row, give it its own
// width.
Text {
    property string title

    width: parent ? parent.width : implicitWidth
    horizontalAlignment: Text.AlignLeft
    text: title.toUpperCase()
    font.family: Theme.fontFamily
    renderType: Theme.textRenderType
    font.pixelSize: 10
    font.weight: Font.DemiBold
    font.letterSpacing: 0.8
    color: Theme.secondaryLabel
}
