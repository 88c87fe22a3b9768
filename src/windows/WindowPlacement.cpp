// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace placement {

QRect deviceGeometry(const QScreen& screen)
{
    const QRect geometry = screen.geometry();
    return {geometry.topLeft(), (QSizeF(geometry.size()) * screen.devicePixelRatio()).toSize()};
}

QPoint toDevicePixels(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        return point;
    const QPoint origin = screen->geometry().topLeft();
    return origin + ((point - origin) * screen->devicePixelRatio());
}

int screenForFrame(const QList<QRect>& screens, const std::optional<QRect>& frame,
                   const std::optional<QPoint>& pointer)
{
    int pointerScreen = -1;
    for (int i = 0; pointer && i < screens.size() && pointerScreen < 0; ++i)
        if (screens[i].contains(*pointer))
            pointerScreen = i;
    if (frame) {
        qint64 largest = 0;
        int chosen = -1;
        for (int i = 0; i < screens.size(); ++i) {
            const QRect shown = screens[i].intersected(*frame);
            const qint64 area = shown.isEmpty() ? 0 : qint64(shown.width()) * shown.height();
            if (area > largest || (area > 0 && area == largest && i == pointerScreen)) {
                largest = area;
                chosen = i;
            }
        }
        if (chosen >= 0)
            return chosen;
    }
    return pointerScreen;
}

QScreen* screenForFrame(const std::optional<QRect>& frame)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (const QScreen* screen : screens)
        areas.append(deviceGeometry(*screen));
    const int index = screenForFrame(areas, frame, toDevicePixels(QCursor::pos()));
    return index >= 0 ? screens[index] : QGuiApplication::primaryScreen();
}

QRect centredInside(const QRect& area, const QSize& size)
{
    const int x = area.x() + std::max(0, (area.width() - size.width()) / 2);
    const int y = area.y() + std::max(0, (area.height() - size.height()) / 2);
    return {QPoint(x, y), size};
}

bool isOnAScreen(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&rect](const QScreen* screen) {
        return screen->geometry().intersects(rect);
    });
}

} // namespace placement
