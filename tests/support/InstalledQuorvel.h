// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The installed program, started and driven as a user would: its settings in a directory of
// the test's own, its log read as it comes, its popup found and pressed on screen.

#include "support/Processes.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace testsupport {

// The environment the installed program starts with: its settings under configDir, and its
// own windows on the accessibility bus also where it turns the bus on itself (Qt 6.4 reads
// the switch once, at start), so that tests find and press its controls by name as a screen
// reader does.
QMap<QString, QString> quorvelEnvironment(const QString& configDir);

// The popup's buttons, by the names a screen reader hears them by.
enum class PopupButton { Retry, Copy, Replace, Close };
QString popupButtonName(PopupButton button);

// How a test presses a button: by its accessible action, as a screen reader does, or with a
// real click at the centre of its extents on the screen, where the click is what is tested.
enum class Press { Action, Click };
bool pressPopupButton(qint64 pid, PopupButton button, Press how = Press::Action,
                      int timeoutMs = 5000);

// The popup window of the program with this pid, once it is mapped.
std::optional<quint64> waitForPopup(qint64 pid, int timeoutMs = 10000);
bool popupGone(quint64 popup);
// Presses the button until the popup has gone. The buttons take presses once the rewrite is
// in, and Qt 6.4 does not tell the bus that a Qt Quick item is disabled: a press made too
// early comes to nothing, so it is made again.
bool pressUntilClosed(qint64 pid, quint64 popup, PopupButton button, Press how = Press::Action);

class InstalledQuorvel {
public:
    // Starts it with its settings under configDir; a token left under the old plain settings
    // key becomes its credential; env: more of its environment. True once it has launched.
    bool start(const QString& configDir, const QString& token,
               const QMap<QString, QString>& env = {});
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

    // When the running test function has failed: its log since the mark and the screen, saved
    // beside the screenshots as failed-<function>-<row>.log and .png.
    void keepWhatFailed() const;

    std::optional<quint64> popupWindow(int timeoutMs = 10000);
    bool isPopupGone(quint64 popup) const;
    bool pressUntilClosed(quint64 popup, PopupButton button, Press how = Press::Action);

private:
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
