// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// A spring given by its response (seconds per undamped swing) and damping fraction, the way
// the views are designed; SpringMotion turns those into the stiffness and damping Qt Quick
// steps with, so the swing takes the same time and dies down as fast.
SpringAnimation {
    property real response: 0.5
    property real dampingFraction: 1

    spring: SpringMotion.spring(response, dampingFraction)
    damping: SpringMotion.damping(response, dampingFraction)
    // The animated values are fractions of 0..1 or a few pixels: stop only when it shows no more.
    epsilon: 0.001
}
