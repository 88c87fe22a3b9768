// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Quorvel

// The onboarding window's content: the step indicator, and the screen of the current step,
// which slides in from the right while the one before slides out to the left. Every decision
// is the model's; this draws it and forwards presses.
//
// Return presses the current screen's default button however the screen was reached. The
// view is a focus scope: when the control that had the keyboard focus goes (a clicked button
// on a screen that leaves, a Paste or Clear that hides), the focus comes back here rather
// than to the window, which has no keys of its own.
FocusScope {
    id: root
    // A right-to-left language mirrors the whole view, as Qt mirrors its own widgets.
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    required property OnboardingViewModel vm
    required property GlobalShortcut shortcut

    width: 640
    height: 480
    focus: true

    // The screen of the current step and its holder (the one leaving, if any, is no longer it).
    property Item currentSlot: null
    readonly property Item currentScreen: currentSlot ? currentSlot.screen : null

    Keys.onReturnPressed: if (currentScreen) currentScreen.defaultAction()
    Keys.onEnterPressed: if (currentScreen) currentScreen.defaultAction()

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    // The window moves by its background too, not only by its title bar.
    MouseArea {
        anchors.fill: parent
        onPressed: if (root.Window.window) root.Window.window.startSystemMove()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            id: header
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 22
            Layout.bottomMargin: 20
            spacing: 6

            Accessible.role: Accessible.ProgressBar
            Accessible.name: qsTr("Setup progress, step %1").arg(root.vm.stepCounterText)

            Repeater {
                model: root.vm.countedSteps
                RoundedRectangle {
                    id: capsule
                    required property int index
                    objectName: "capsule" + index
                    // 1 once the flow is past this capsule's step; width and colour follow
                    // it along the spring.
                    property real fill: index < root.vm.currentStep ? 1 : 0
                    readonly property real tint: Math.max(0, Math.min(1, fill))
                    Behavior on fill { ResponseSpring { response: 0.4; dampingFraction: 0.7 } }
                    Layout.preferredWidth: 8 + 12 * fill
                    Layout.preferredHeight: 4
                    radius: 2
                    antialiasing: true
                    color: Qt.rgba(Theme.separator.r + (Theme.purple.r - Theme.separator.r) * tint,
                                   Theme.separator.g + (Theme.purple.g - Theme.separator.g) * tint,
                                   Theme.separator.b + (Theme.purple.b - Theme.separator.b) * tint,
                                   Theme.separator.a + (Theme.purple.a - Theme.separator.a) * tint)
                }
            }

            Item { Layout.fillWidth: true }

            Text {
                objectName: "stepCounter"
                text: root.vm.stepCounterText
                font.family: Theme.fontFamily
                renderType: Theme.textRenderType
                font.pixelSize: 11
                color: Theme.secondaryLabel
                Accessible.ignored: true
            }
        }

        Item {
            id: stepArea
            objectName: "stepArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    Component {
        id: welcomeScreen
        WelcomeStep {
            shortcut: root.shortcut
            onNext: root.vm.advance()
        }
    }
    Component {
        id: enterKeyScreen
        EnterKeyStep {
            vm: root.vm
            onNext: root.vm.validateAndAdvance()
        }
    }
    Component {
        id: addSampleScreen
        AddSampleStep {
            vm: root.vm
            onNext: root.vm.finishOnboarding()
            onSkip: root.vm.finishOnboarding()
        }
    }
    Component {
        id: doneScreen
        DoneStep {
            shortcut: root.shortcut
        }
    }

    // One holder per shown screen: it moves the screen in from the trailing edge while it
    // fades in, and out towards the leading edge while it fades out, along one spring.
    Component {
        id: holder
        Item {
            id: slot
            property bool animated: true
            property Component screenComponent
            property bool leaving: false
            property real enterProgress: animated ? 0 : 1
            property real leaveProgress: 0
            property alias screen: loader.item

            width: stepArea.width
            height: stepArea.height
            // In from the trailing edge, out towards the leading one: mirrored right to left.
            x: (root.LayoutMirroring.enabled ? -1 : 1)
               * ((1 - enterProgress) * width - leaveProgress * width)
            opacity: Math.max(0, Math.min(1, enterProgress)) * Math.max(0, Math.min(1, 1 - leaveProgress))
            // A screen on its way out takes no more presses.
            enabled: !leaving

            function leave() {
                leaving = true
                enterSpring.stop()
                enterProgress = 1
                leaveSpring.start()
            }

            Loader {
                id: loader
                anchors.fill: parent
                sourceComponent: slot.screenComponent
            }

            ResponseSpring {
                id: enterSpring
                target: slot
                property: "enterProgress"
                to: 1
                response: 0.42
                dampingFraction: 0.82
            }
            ResponseSpring {
                id: leaveSpring
                target: slot
                property: "leaveProgress"
                to: 1
                response: 0.42
                dampingFraction: 0.82
                onStopped: slot.destroy()
            }

            Component.onCompleted: if (animated) enterSpring.start()
        }
    }

    function screenFor(step) {
        switch (step) {
        case OnboardingViewModel.Welcome: return welcomeScreen
        case OnboardingViewModel.EnterKey: return enterKeyScreen
        case OnboardingViewModel.AddSample: return addSampleScreen
        default: return doneScreen
        }
    }

    function show(animated) {
        if (currentSlot)
            currentSlot.leave()
        currentSlot = holder.createObject(stepArea, {
            animated: animated,
            screenComponent: screenFor(vm.currentStep)
        })
        // A new screen starts with no control of its own focused.
        root.forceActiveFocus()
    }

    Connections {
        target: root.vm
        function onCurrentStepChanged() { root.show(true) }
    }

    Component.onCompleted: show(false)
}
