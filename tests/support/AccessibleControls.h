// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program's controls as a screen reader finds them on the accessibility bus: by role and
// name, pressed through their action, focused through their component. Plain values, read
// through the test's own AT-SPI client (AtspiClient.h).

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace testsupport {

struct AccessibleNode {
    QString role; // AT-SPI's role name: "push button", "text", "label", "progress bar"...
    QString name;
    QString description;
    bool showing = false;
    bool enabled = false;
    bool focused = false;
    QRect extents; // on the screen; empty where the node has no component
};

// Every node of the application with this pid that is showing on screen, depth first.
QList<AccessibleNode> accessibleNodes(qint64 pid);
// The first showing node with this role and name, once there is one.
std::optional<AccessibleNode> waitForAccessible(qint64 pid, const QString& role,
                                                const QString& name, int timeoutMs = 5000);
// Waits for a showing, enabled push button of this name and runs its action (a press).
bool pressAccessibleButton(qint64 pid, const QString& name, int timeoutMs = 5000);
// Waits for a showing push button of this name and clicks the pointer at its centre.
bool clickAccessibleButton(qint64 pid, const QString& name, int timeoutMs = 5000);
// Gives the keyboard focus to the showing node with this role and name.
bool focusAccessible(qint64 pid, const QString& role, const QString& name, int timeoutMs = 5000);

} // namespace testsupport
