// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QScreen;

// Which screen a window of Quorvel's opens on, and where on it.
//
// Two kinds of coordinates meet here. The window system measures every window and screen in
// device pixels (the pixels the X server has). Qt scales each screen by its device pixel
// ratio around the screen's top left corner, which stays where the window system has it: a
// screen at device x 2560 with a ratio of 2 still starts at x 2560 in Qt's coordinates, but is
// only half as wide there. Other programs' windows come in device pixels, so screens are
// compared with them in device pixels.
namespace placement {

// The screen in device pixels.
QRect deviceGeometry(const QScreen& screen);
// A point in Qt's coordinates, in device pixels, by the screen that holds it (the point
// unchanged when no screen does).
QPoint toDevicePixels(const QPoint& point);

// Of the screens (in device pixels), the one that shows the largest part of the window `frame`;
// between screens that show equal parts, the one under the pointer. This is the screen the
// desktop itself counts such a window on. Without a frame, or with one that lies on no
// screen, the pointer's screen. -1 when neither tells.
int screenForFrame(const QList<QRect>& screens, const std::optional<QRect>& frame,
                   const std::optional<QPoint>& pointer);

// The same for Qt's screens, with the pointer where it is now; the primary screen when neither
// the frame nor the pointer tells.
QScreen* screenForFrame(const std::optional<QRect>& frame);

// A window of `size` centred in `area`, moved into it where it would stick out: a window
// larger than the area keeps its top left corner in it, where its title or header is.
QRect centredInside(const QRect& area, const QSize& size);

// Whether any part of the rectangle (Qt's coordinates) is on a screen now.
bool isOnAScreen(const QRect& rect);

} // namespace placement
