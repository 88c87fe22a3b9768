// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding and judging a view's items in the view tests, and the dark desktop they are also
// drawn on.

#include <QAccessible>
#include <QColor>
#include <QGuiApplication>
#include <QList>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QtDebug>
#include <memory>
#include <vector>

namespace testsupport {

// An item from QML text (importing Quorvel), placed in the window and kept in `made`; null
// (with the errors logged) when it does not build.
inline QQuickItem* makeItem(QQmlEngine& engine, QQuickWindow& window,
                            std::vector<std::unique_ptr<QObject>>& made, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvel\n" + qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(object.get());
    item->setParentItem(window.contentItem());
    made.push_back(std::move(object));
    return item;
}

// Items of a view by objectName, searched through the visual tree (Repeater delegates have no
// QObject parent to find them by).
inline void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, name, out);
}

inline QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    collectItems(root, name, out);
    return out;
}

// Visible on screen: the item and every ancestor.
inline bool shown(QQuickItem* item)
{
    for (; item; item = item->parentItem())
        if (!item->isVisible())
            return false;
    return true;
}

// What has the window's keyboard focus, by the name a screen reader reads.
inline QString focusedName(const QQuickWindow* window)
{
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    QAccessibleInterface* a11y = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return a11y ? a11y->text(QAccessible::Name) : QString();
}

// Whether the item shows the keyboard focus ring the shared controls draw.
inline bool focusRingShown(QQuickItem* item)
{
    const QList<QQuickItem*> rings =
        item ? itemsNamed(item, QStringLiteral("focusRing")) : QList<QQuickItem*>();
    return !rings.isEmpty() && shown(rings.first());
}

// A dark desktop palette, as a dark theme hands it to Qt.
inline QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf2));
    return p;
}

// While it lives, and when asked to, the views draw on the dark desktop palette; the palette
// before comes back after.
class DarkDesktop {
public:
    explicit DarkDesktop(bool dark = true) : m_saved(QGuiApplication::palette()), m_dark(dark)
    {
        if (m_dark)
            QGuiApplication::setPalette(darkPalette());
    }
    ~DarkDesktop()
    {
        if (m_dark)
            QGuiApplication::setPalette(m_saved);
    }
    DarkDesktop(const DarkDesktop&) = delete;
    DarkDesktop& operator=(const DarkDesktop&) = delete;

private:
    const QPalette m_saved;
    const bool m_dark;
};

} // namespace testsupport
