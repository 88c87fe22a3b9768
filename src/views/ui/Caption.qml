// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// A text read out as it stands: the theme's font, in the secondary label colour unless told
// otherwise.
Text {
    font.family: Theme.fontFamily
    renderType: Theme.textRenderType
    color: Theme.secondaryLabel
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
