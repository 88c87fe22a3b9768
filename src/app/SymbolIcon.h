// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace ui {

// An SVG symbol (one of those Quorvel ships, drawn in black) as an icon in one colour, drawn
// afresh at the size and device pixel ratio each use asks for: a tray at scale 1.5 that gives
// the icon 33 device pixels gets a 33-pixel picture, not a 32- or 48-pixel one scaled to fit.
// A null icon when the file is not an SVG.
QIcon tintedSymbolIcon(const QString& svgPath, const QColor& color);

} // namespace ui
