// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The filled action button at the foot of each onboarding screen: its text, then the symbol
// named by icon.name; indigo under the pointer, pale while disabled. Its action is the
// clicked handler. It is its screen's default button, which Return presses, and a screen
// reader says so.
FilledButton {
    id: button

    horizontalPadding: 18
    verticalPadding: 9
    spacing: 6
    radius: 9
    fontSize: 13
    hoverFill: Theme.indigo
    disabledFill: Theme.alpha(Theme.purple, 0.35)
    Accessible.defaultButton: true

    trailing: Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: button.icon.name
        pointSize: 12
        bold: true
        color: Theme.white
    }
}
