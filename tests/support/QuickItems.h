// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding and judging a view's items in the view tests, and the dark desktop they are also
// drawn on.

#include <QColor>
#include <QGuiApplication>
#include <QList>
#include <QPalette>
#include <QQuickItem>
#include <QString>

namespace testsupport {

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

// The desktop dark, when told so, for as long as this lives; then as it was.
class DarkDesktop {
public:
    explicit DarkDesktop(bool dark = true) : m_light(QGuiApplication::palette()), m_dark(dark)
    {
        if (m_dark)
            QGuiApplication::setPalette(darkPalette());
    }
    ~DarkDesktop()
    {
        if (m_dark)
            QGuiApplication::setPalette(m_light);
    }
    DarkDesktop(const DarkDesktop&) = delete;
    DarkDesktop& operator=(const DarkDesktop&) = delete;

private:
    QPalette m_light;
    bool m_dark;
};

} // namespace testsupport
