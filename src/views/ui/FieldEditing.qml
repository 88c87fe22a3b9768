// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import QtQuick.Window
import Quorvel
import QtQuick.Controls.Basic as Controls

// What makes a text field or editor of Quorvel's behave as text fields do on the Linux
// desktop. Placed inside the field (a TextInput or TextEdit, or a control made of one), it
// gives it:
// - the context menu, on a right click, the Menu key or Shift+F10: Undo, Redo, Cut, Copy,
//   Paste, Delete and Select All, each while it applies; a field that holds a secret offers
//   Paste and Clear alone;
// - Paste, Copy and Cut, from the keys (Ctrl+V, Shift+Insert, Ctrl+C, Ctrl+Insert, Ctrl+X,
//   Shift+Delete) and the menu alike, through Quorvel's own clipboard, never Qt's, which the
//   field is kept from reading (see TextFieldClipboard.h); a secret is never copied;
// - in a multi-line editor, Tab and Shift+Tab leaving it for the next or previous control, as
//   elsewhere on the desktop, and Ctrl+Tab writing a tab.
// Undo, Redo, Select All and Delete keep the field's own keys. The field hands it its key
// presses first:
//     Keys.onPressed: (event) => editing.keyPressed(event)
Item {
    id: editing

    // The view's model, which reaches Quorvel's clipboard: pasteInto, copyFrom, cutFrom and
    // detachFromClipboard, each given the field.
    property QtObject clipboard
    property bool secret: false
    property bool multiLine: false
    // What Paste and Clear do; a field may do more (the token field stores what it pasted).
    property var paste: () => clipboard.pasteInto(field)
    property var clear: () => field.clear()

    readonly property Item field: parent
    // The menu, made when it is first asked for.
    property Controls.Menu menu: null

    anchors.fill: parent

    function keyPressed(event) {
        const plain = event.modifiers === Qt.NoModifier
        if (event.matches(StandardKey.Paste)) {
            if (!field.readOnly)
                paste()
        } else if (event.matches(StandardKey.Copy)) {
            if (!secret)
                clipboard.copyFrom(field)
        } else if (event.matches(StandardKey.Cut)) {
            if (!secret)
                clipboard.cutFrom(field)
        } else if ((event.key === Qt.Key_Menu && plain)
                   || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier)) {
            const cursor = field.cursorRectangle
            openMenu(cursor.x, cursor.y + cursor.height, true)
        } else if (multiLine && event.key === Qt.Key_Tab && event.modifiers === Qt.ControlModifier) {
            if (!field.readOnly) {
                field.remove(field.selectionStart, field.selectionEnd)
                field.insert(field.cursorPosition, "\t")
            }
        } else if (multiLine && ((event.key === Qt.Key_Tab && plain)
                                 || (event.key === Qt.Key_Backtab
                                     && event.modifiers === Qt.ShiftModifier))) {
            const forward = event.key === Qt.Key_Tab
            const next = field.nextItemInFocusChain(forward)
            if (next && next !== field)
                next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        } else {
            return
        }
        event.accepted = true
    }

    // Opens the menu at (x, y) in the field. Opened from the keyboard, its first entry that
    // applies is highlighted, so the arrows and a screen reader start there.
    function openMenu(x, y, fromKeyboard) {
        if (!menu)
            menu = (secret ? secretMenu : editMenu).createObject(editing)
        field.forceActiveFocus(fromKeyboard ? Qt.ShortcutFocusReason : Qt.MouseFocusReason)
        menu.popup(x, y)
        if (!fromKeyboard)
            return
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.text !== undefined && entry.enabled) {
                menu.currentIndex = i
                break
            }
        }
    }

    Component.onCompleted: clipboard.detachFromClipboard(field)

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: editing.openMenu(point.position.x, point.position.y, false)
    }

    component Entry: Controls.MenuItem {
        id: entry
        implicitWidth: Math.max(160, label.implicitWidth + leftPadding + rightPadding)
        implicitHeight: label.implicitHeight + 10
        leftPadding: 12
        rightPadding: 12
        font.family: Theme.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        contentItem: Text {
            id: label
            text: entry.text
            font: entry.font
            renderType: Theme.textRenderType
            color: entry.enabled ? Theme.primaryLabel : Theme.alpha(Theme.labelBase, 0.35)
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        background: RoundedRectangle {
            radius: 4
            color: entry.highlighted ? Theme.alpha(Theme.purple, 0.2) : "transparent"
        }
    }
    component Separator: Controls.MenuSeparator {
        topPadding: 3
        bottomPadding: 3
        contentItem: RoundedRectangle {
            implicitHeight: Theme.hairline(Screen.devicePixelRatio)
            color: Theme.separator
        }
    }
    component EditMenu: Controls.Menu {
        objectName: "editMenu"
        padding: 4
        background: RoundedRectangle {
            implicitWidth: 160
            radius: 6
            color: Theme.menuBackground
            border.width: 1
            border.color: Theme.alpha(Theme.labelBase, Theme.dark ? 0.2 : 0.16)
        }
        // Closed without choosing elsewhere, the menu gives the field its focus back, as the
        // desktop's menus do; a press on another control keeps the focus there.
        onClosed: {
            const now = editing.Window.activeFocusItem
            if (!now || !now.activeFocusOnTab)
                editing.field.forceActiveFocus(Qt.PopupFocusReason)
        }
    }

    Component {
        id: editMenu
        EditMenu {
            id: entries
            readonly property bool editable: !editing.field.readOnly
            readonly property bool selected: editing.field.selectedText !== ""
            Entry {
                objectName: "undoEntry"
                text: qsTr("Undo")
                enabled: entries.editable && editing.field.canUndo
                onTriggered: editing.field.undo()
            }
            Entry {
                objectName: "redoEntry"
                text: qsTr("Redo")
                enabled: entries.editable && editing.field.canRedo
                onTriggered: editing.field.redo()
            }
            Separator {}
            Entry {
                objectName: "cutEntry"
                text: qsTr("Cut")
                enabled: entries.editable && entries.selected
                onTriggered: editing.clipboard.cutFrom(editing.field)
            }
            Entry {
                objectName: "copyEntry"
                text: qsTr("Copy")
                enabled: entries.selected
                onTriggered: editing.clipboard.copyFrom(editing.field)
            }
            Entry {
                objectName: "pasteEntry"
                text: qsTr("Paste")
                enabled: entries.editable
                onTriggered: editing.paste()
            }
            Entry {
                objectName: "deleteEntry"
                text: qsTr("Delete")
                enabled: entries.editable && entries.selected
                onTriggered: editing.field.remove(editing.field.selectionStart,
                                                  editing.field.selectionEnd)
            }
            Separator {}
            Entry {
                objectName: "selectAllEntry"
                text: qsTr("Select All")
                enabled: editing.field.length > 0
                         && editing.field.selectionEnd - editing.field.selectionStart
                            < editing.field.length
                onTriggered: editing.field.selectAll()
            }
        }
    }

    // A secret is never copied, nor cut: pasted over, or cleared.
    Component {
        id: secretMenu
        EditMenu {
            Entry {
                objectName: "pasteEntry"
                text: qsTr("Paste")
                enabled: !editing.field.readOnly
                onTriggered: editing.paste()
            }
            Entry {
                objectName: "clearEntry"
                text: qsTr("Clear")
                enabled: !editing.field.readOnly && editing.field.length > 0
                onTriggered: editing.clear()
            }
        }
    }
}
