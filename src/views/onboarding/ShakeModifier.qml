// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// A sideways shake for whatever it is the transform of: left, right, a little less left, a
// little less right, then back without overshoot. Only a change of `shake` to true starts
// one; the first value, a change to false or the same value again start nothing. The item
// keeps its place in the layout; only its drawing moves.
Translate {
    id: modifier

    property bool shake: false
    property real offset: 0

    // Each step as it starts, with the offset it heads for.
    signal stepped(real target)
    // Shakes under way (two only when a new one started before the last ended).
    property int runningSequences: 0

    x: offset
    y: 0

    // The value the modifier is created with is where it starts, not a change.
    property bool ready: false
    Component.onCompleted: ready = true

    onShakeChanged: {
        if (shake && ready) {
            runningSequences += 1
            sequence.createObject(modifier)
        }
    }

    // Every 70 ms one more target. Each swing moves in the time until the next step, so it
    // arrives before the next one starts; the last settles critically damped. A second shake
    // (possible only once shake went false in between) runs its own steps alongside; the last
    // step of each returns the content to rest.
    readonly property var targets: [-8, 8, -5, 5, 0]
    readonly property int stepInterval: 70

    function step(index) {
        swing.stop()
        settle.stop()
        const target = targets[index]
        stepped(target)
        if (index < targets.length - 1) {
            swing.to = target
            swing.start()
        } else {
            settle.to = target
            settle.start()
        }
    }

    property NumberAnimation swing: NumberAnimation {
        target: modifier
        property: "offset"
        duration: modifier.stepInterval
        easing.type: Easing.InOutQuad
    }
    property ResponseSpring settle: ResponseSpring {
        target: modifier
        property: "offset"
        response: 0.5
        dampingFraction: 1.0
    }

    property Component sequence: Component {
        Timer {
            property int next: 0
            interval: modifier.stepInterval
            repeat: true
            running: true
            triggeredOnStart: true
            onTriggered: {
                modifier.step(next)
                next += 1
                if (next >= modifier.targets.length) {
                    stop()
                    modifier.runningSequences -= 1
                    destroy()
                }
            }
        }
    }
}
