// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// Saves a PNG of the window (0: the whole screen) into QUORVEL_BINARY_DIR/screenshots/
// and returns its path, or an empty string on failure.
QString screenshot(const QString& fileName, quint64 window = 0);

// The same, once the window has stopped changing (an entrance or a stream is over): taken
// until two pictures in a row are alike, for at most timeoutMs. Returns the last picture.
QImage stillScreenshot(const QString& fileName, quint64 window, int timeoutMs = 5000);

} // namespace testsupport
