// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The installed program, started and driven as a user would: its settings in a directory of
// the test's own, its log read as it comes, its popup found and pressed on screen.

#include "support/Processes.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace testsupport {

class InstalledQuorvel {
public:
    // Starts it with its settings under configDir; a token left under the old plain settings
    // key becomes its credential. True once it has launched.
    bool start(const QString& configDir, const QString& token);
    // Stops it. Its output, with the token blanked out; *leaked tells whether the output
    // carried the token.
    QByteArray stop(bool* leaked = nullptr);

    bool isRunning() const { return m_process && m_process->isRunning(); }
    qint64 pid() const { return m_process ? m_process->pid() : 0; }
    QByteArray output() const { return m_process ? m_process->output() : QByteArray(); }

    // Log lines after the mark (set by markLog()).
    bool waitForLog(const QString& line, int timeoutMs = 10000);
    void markLog();
    QByteArray logSinceMark() const;

    std::optional<quint64> popupWindow(int timeoutMs = 10000);
    bool isPopupGone(quint64 popup) const;
    // Presses a footer button of the popup (0 Retry, 1 Copy, 2 Replace) until the popup goes
    // away: the buttons are enabled once the rewrite is in.
    bool pressUntilClosed(quint64 popup, int index);

private:
    bool clickFooter(quint64 popup, int index);

    std::unique_ptr<ChildProcess> m_process;
    QString m_token;
    qsizetype m_mark = 0;
};

// What a running process holds: resident memory, open file descriptors, and the X windows its
// clients have created (X-Resource). For leak checks over many rounds.
struct ProcessFootprint {
    qint64 residentKiB = -1;
    int fileDescriptors = -1;
    int pooledThreads = -1; // idle or busy workers of Qt's shared thread pool
    int xWindows = -1;
};
ProcessFootprint footprintOf(qint64 pid);

} // namespace testsupport
