// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Processes.h"

#include <QList>
#include <QString>
#include <memory>

namespace testsupport {

// A real notification server in the private desktop session: Debian's dunst, started by the
// test that wants one (the session has none of its own; scripts/session.sh keeps the bus from
// starting one for whoever asks), and read back with dunstctl.
class NotificationServer {
public:
    struct Shown {
        QString summary;
        QString body;
    };

    NotificationServer();
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    static bool isInstalled();
    // Starts dunst and waits until it answers on the bus; config: a dunstrc of the test's own
    // (its colours, for one), else Debian's.
    bool start(int timeoutMs = 10000, const QString& config = QString());
    void stop();

    // How many notifications are on screen now.
    int displayed() const;
    // Until at least count are.
    bool waitForDisplayed(int count, int timeoutMs = 10000) const;
    // The default action (a click on it) of the notification on top.
    bool invokeDefault() const;
    // Takes every notification off the screen, into the history.
    bool closeAll() const;
    // Every notification taken off the screen so far, the latest first.
    QList<Shown> history() const;

private:
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace testsupport
