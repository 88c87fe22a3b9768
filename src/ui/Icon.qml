// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// The few symbols the views use, by name, drawn in any colour. The outlines are the
// ones of resources/icons/<name>.svg (a 16 × 16 grid); they are painted here so they
// can be tinted, which an SVG image cannot be without shader effects.
Canvas {
    id: icon

    property string name
    property color color: Theme.primaryLabel
    // The text size the symbol stands beside; the frame follows the symbol's own bounds.
    property real pointSize: 13
    // Heavier strokes, for symbols set in a bold weight.
    property bool bold: false

    implicitWidth: Math.round(pointSize * (glyphs[name] ? glyphs[name].extent : 1))
    implicitHeight: implicitWidth
    antialiasing: true

    // extent: the symbol's size against its text size. parts: d (an SVG path on the
    // 16 grid) with either stroke (its width) or a fill.
    readonly property var glyphs: ({
        "sparkles": { extent: 1.0, parts: [
            { d: "M6.5 4 Q7.2 8.8 12 9.5 Q7.2 10.2 6.5 15 Q5.8 10.2 1 9.5 Q5.8 8.8 6.5 4 Z" },
            { d: "M12 1 Q12.4 3.6 15 4 Q12.4 4.4 12 7 Q11.6 4.4 9 4 Q11.6 3.6 12 1 Z" },
            { d: "M3.5 1 Q3.7 2.3 5 2.5 Q3.7 2.7 3.5 4 Q3.3 2.7 2 2.5 Q3.3 2.3 3.5 1 Z" }
        ] },
        "xmark": { extent: 0.8, parts: [
            { d: "M2.2 2.2 L13.8 13.8 M13.8 2.2 L2.2 13.8", stroke: 2.4 }
        ] },
        "checkmark": { extent: 0.85, parts: [
            { d: "M1.8 8.6 L6 12.8 L14.2 3.2", stroke: 2.4 }
        ] },
        "exclamationmark.triangle": { extent: 1.1, parts: [
            { d: "M8 1.6 L15.1 14.2 L0.9 14.2 Z", stroke: 1.5 },
            { d: "M8 5.9 L8 9.1", stroke: 1.6 },
            { d: "M7 11.9 A1 1 0 1 0 9 11.9 A1 1 0 1 0 7 11.9 Z" }
        ] }
    })
    readonly property bool known: glyphs[name] !== undefined

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onBoldChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const glyph = glyphs[name]
        if (!glyph || width <= 0 || height <= 0)
            return
        ctx.scale(width / 16, height / 16)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        for (const part of glyph.parts) {
            ctx.beginPath()
            ctx.path = part.d
            if (part.stroke !== undefined) {
                ctx.lineWidth = part.stroke * (bold ? 1.3 : 1)
                ctx.stroke()
            } else {
                ctx.fill()
            }
        }
    }
}
