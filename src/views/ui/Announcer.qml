// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick

// A line for screen readers, spoken once when announce() is given it: an item with the
// desktop's notification role that appears with the text as its name. It draws nothing.
Item {
    id: announcer

    readonly property string text: Accessible.name

    width: 0
    height: 0
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: ""

    // Empty text takes the last line back without a word. The name changes before the item
    // shows: a screen reader reads it when the item appears.
    function announce(line) {
        visible = false
        Accessible.name = line
        visible = line !== ""
    }
}
