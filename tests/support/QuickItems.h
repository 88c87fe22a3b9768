// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Qt Quick view's items as its view tests look for them.

#include <QList>
#include <QPalette>
#include <QString>

class QQuickItem;

namespace testsupport {

// Items of the view by objectName, searched through the visual tree (Repeater delegates
// have no QObject parent to find them by).
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name);
// The first of them, or null.
QQuickItem* findItem(QQuickItem* root, const QString& name);
// Visible on screen: the item and every ancestor.
bool shown(QQuickItem* item);
// A dark desktop palette, for the views' dark looks.
QPalette darkPalette();

} // namespace testsupport
