// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// A symbol by name, in any colour, sized to the text it stands beside. The pictures are
// the SVGs under resources/icons; SymbolImage maps the names to them.
SymbolImage {
    // The text size the symbol stands beside; the frame follows the symbol's own bounds.
    property real pointSize: 13
    // Heavier strokes, for symbols set in a bold weight.
    property bool bold: false

    color: Theme.primaryLabel
    strokeScale: bold ? 1.3 : 1
    implicitWidth: Math.round(pointSize * extent)
    implicitHeight: implicitWidth
}
