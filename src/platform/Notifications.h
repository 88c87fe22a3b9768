// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace platform {

// A desktop notification: what Quorvel says where none of its windows can.
struct Notification {
    QString summary;
    QString body; // plain text
    // (key, label) pairs, shown as buttons where the server offers actions.
    QList<std::pair<QString, QString>> actions;
    // Added to the body where the server offers no actions: how to do without them.
    QString withoutActions;
};

// The desktop's notification server. Main thread only.
class Notifications {
public:
    virtual ~Notifications() = default;
    // Shows the notification, in the form the server supports (no actions where it has
    // none). invoked runs on the main thread with the key of the action the user picks.
    // False when no server is there to show it.
    virtual bool notify(const Notification& notification,
                        std::function<void(const QString& key)> invoked = {}) = 0;
};

} // namespace platform
