// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The accessibility bus as the test itself reads it: the AT-SPI switch and the focused
// text element of a target program (a client of its own, independent of the product's).

#include <QString>

#include <optional>

namespace testsupport {

// Sets org.a11y.Status IsEnabled on org.a11y.Bus and waits until it reads back.
bool setAccessibilityEnabled(bool enabled);
std::optional<bool> accessibilityEnabled();
QString accessibilityBusAddress();

// The focused text element of the application with this pid, read over AT-SPI
// by the test itself.
struct AccessibleText {
    QString text;
    int selectionStart = -1; // -1: no selection
    int selectionEnd = -1;
    int caret = -1;
    bool editable = false;
    bool hasEditableText = false;
    // Offsets count code points, as AT-SPI does.
    QString selectedText() const;
};
// Polls until the application is registered and has a focused text element.
std::optional<AccessibleText> focusedAccessibleText(qint64 pid, int timeoutMs = 5000);
// Whether any application with this pid is registered on the accessibility bus now.
bool isAccessibleApplication(qint64 pid);
// Replaces the whole text of that element over EditableText; false if it has none.
bool setAccessibleContents(qint64 pid, const QString& contents);

} // namespace testsupport
