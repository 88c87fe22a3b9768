// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
pragma Singleton
import QtQuick

// The palette every view draws with. Accents keep the hues desktop users know from
// the named system colours; the label and window colours follow the desktop palette,
// so a dark desktop gets the dark set.
QtObject {
    id: theme

    readonly property SystemPalette system: SystemPalette { colorGroup: SystemPalette.Active }

    readonly property bool dark: system.window.hslLightness < 0.5

    readonly property color purple: dark ? "#BF5AF2" : "#AF52DE"
    readonly property color indigo: dark ? "#5E5CE6" : "#5856D6"
    readonly property color green: dark ? "#30D158" : "#34C759"
    readonly property color red: dark ? "#FF453A" : "#FF3B30"
    readonly property color orange: dark ? "#FF9F0A" : "#FF9500"
    readonly property color white: "#FFFFFF"

    // Label colours are the desktop's text colour at falling strengths.
    readonly property color labelBase: system.windowText
    readonly property color primaryLabel: alpha(labelBase, 0.85)
    readonly property color secondaryLabel: alpha(labelBase, dark ? 0.55 : 0.5)
    readonly property color quaternaryLabel: alpha(labelBase, 0.1)
    readonly property color separator: alpha(labelBase, dark ? 0.16 : 0.12)

    readonly property color windowBackground: system.window
    // A menu over a window: the field colour on a light desktop, a lifted sheet on a dark one.
    readonly property color menuBackground: dark ? Qt.lighter(system.window, 1.3) : system.base
    // The ring around the control that has the keyboard focus: the accent, strong enough to
    // find on the window colour and beside the purple buttons it surrounds, light or dark.
    readonly property color focusRing: alpha(purple, dark ? 0.85 : 0.75)
    // Stands in for a translucent material: the window colour, a touch lifted at the top.
    readonly property color headerTop: alpha(dark ? Qt.lighter(system.window, 1.22)
                                                  : Qt.lighter(system.window, 1.03), 0.85)
    readonly property color headerBottom: alpha(dark ? Qt.lighter(system.window, 1.1)
                                                     : Qt.darker(system.window, 1.015), 0.85)

    readonly property string fontFamily: Qt.application.font.family
    // Hinted glyphs from the desktop's rasteriser: crisper than distance fields at the
    // small sizes the views use.
    readonly property int textRenderType: Text.NativeRendering

    // A colour at a fraction of its own opacity (a named colour "at 30 %").
    function alpha(c, opacity) {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }

    // The height of a separator line one point thick, for a RoundedRectangle (which puts its
    // edges on whole device pixels) to draw it as a whole number of device pixels: at a scale
    // of 1.5 a line of 1.5 pixels comes out one or two pixels thick by where it falls.
    function hairline(ratio) {
        return Math.max(1, Math.floor(ratio + 1e-6)) / ratio
    }
}
