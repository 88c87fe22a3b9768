// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The keyboard focus drawn around a control: a ring just outside its edge that follows its
// corners, shown while the control has the focus.
RoundedRectangle {
    // The radius of the control's own corners.
    property real cornerRadius: 4
    property bool shown: parent ? parent.activeFocus : false

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    antialiasing: true
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: shown
    Accessible.ignored: true
}
