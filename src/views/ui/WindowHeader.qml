// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

// The top row of a Quorvel window: the logo (or a tinted symbol when the image is missing),
// the title, and optionally a round close button at the right. Presses elsewhere fall
// through to what lies below, so a frameless window can still be moved by its header.
Rectangle {
    id: header

    property string title: "Quorvel"
    property url logoSource: "qrc:/qt/qml/Quorvel/icons/logo.svg"
    // The symbol drawn in the logo's place when the image cannot be loaded.
    property string fallbackIcon: "sparkles"
    property color fallbackColor: Theme.purple
    property int logoSize: 14
    property int titleSize: 13
    property int titleWeight: Font.DemiBold
    property int spacing: 8
    property int leftPadding: 16
    property int rightPadding: 16
    property int topPadding: 12
    property int bottomPadding: 12
    // A translucent-looking band; off, the header shows the window colour below it.
    property bool material: true
    property bool closable: true
    property string closeAccessibleName: qsTr("Close")

    readonly property alias logoItem: logo
    readonly property alias titleItem: titleText

    signal closeClicked()

    implicitHeight: topPadding + bottomPadding
                    + Math.max(logoSize, titleText.implicitHeight,
                               closeButton.visible ? closeButton.height : 0)
    height: implicitHeight
    gradient: Gradient {
        GradientStop { position: 0; color: header.material ? Theme.headerTop : "transparent" }
        GradientStop { position: 1; color: header.material ? Theme.headerBottom : "transparent" }
    }

    // The row's own band, inside the padding, so unequal top and bottom padding still
    // centres the row between them.
    Item {
        id: row
        anchors {
            fill: parent
            leftMargin: header.leftPadding
            rightMargin: header.rightPadding
            topMargin: header.topPadding
            bottomMargin: header.bottomPadding
        }

        Image {
            id: logo
            objectName: "logo"
            anchors { left: parent.left; verticalCenter: parent.verticalCenter }
            width: header.logoSize
            height: header.logoSize
            source: header.logoSource
            sourceSize: Qt.size(header.logoSize, header.logoSize)
            fillMode: Image.PreserveAspectFit
            smooth: true
            visible: status === Image.Ready
            Accessible.ignored: true
        }
        Icon {
            objectName: "logoFallback"
            anchors.centerIn: logo
            width: header.logoSize
            height: header.logoSize
            name: header.fallbackIcon
            color: header.fallbackColor
            visible: !logo.visible
        }

        Text {
            id: titleText
            anchors {
                left: logo.right
                leftMargin: header.spacing
                verticalCenter: parent.verticalCenter
            }
            text: header.title
            font.family: Theme.fontFamily
            renderType: Theme.textRenderType
            font.pixelSize: header.titleSize
            font.weight: header.titleWeight
            color: Theme.primaryLabel
        }

        ButtonItem {
            id: closeButton
            objectName: "closeButton"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            visible: header.closable
            width: closeGlyph.width + 12
            height: width
            radius: width / 2
            Accessible.name: header.closeAccessibleName
            onClicked: header.closeClicked()
            RoundedRectangle {
                anchors.fill: parent
                radius: parent.radius
                antialiasing: true
                color: Theme.alpha(Theme.quaternaryLabel, closeButton.hovered ? 0.9 : 0.5)
            }
            Icon {
                id: closeGlyph
                anchors.centerIn: parent
                name: "xmark"
                pointSize: 10
                bold: true
                color: Theme.secondaryLabel
            }
        }
    }
}
