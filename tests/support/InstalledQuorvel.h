// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The installed program, started and driven as a user would: its settings in a directory of
// the test's own, its log read as it comes, its popup found and pressed on screen.

#include "support/Processes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace testsupport {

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
    // How it is started.
    struct Launch {
        // Its XDG_CONFIG_HOME, where its settings go; empty: the session's own.
        QString configDir;
        // The API token, which its output must never carry. Unless plainToken is false it is
        // left under the old plain settings key, from where the program moves it into the
        // keyring at start.
        QString token;
        bool plainToken = true;
        // Written to its settings file before it starts, beside the token.
        QVariantMap settings;
        // QT_LINUX_ACCESSIBILITY_ALWAYS_ON in its environment. Quorvel sets it for itself now
        // (Qt 6.4 reads the accessibility switch once, at start); the tests that still pass it
        // need it no more.
        bool busAlwaysOn = false;
        QMap<QString, QString> environment; // added to the test's
        QStringList unset;                  // taken out of the test's
        QStringList arguments;
        // The log line that says it has started; empty: started is enough.
        QString readyLine = QStringLiteral("StorageManager.shared.examples.isEmpty");
        // Further secrets its output must never carry.
        QStringList secrets;
    };

    // True once it has started (and logged the ready line).
    bool start(const Launch& launch);
    // With its settings under configDir and on the bus from the start.
    bool start(const QString& configDir, const QString& token);
    // Stops it and says whether its output stayed free of the token and the other secrets.
    // When the running test has failed, its output (the last shownBytes, where that is less)
    // goes to the test log, the secrets masked.
    bool stopWithoutLeaking(qsizetype shownBytes = -1);
    // Another start of the installed program with the same environment, to its end.
    RunResult again(const QStringList& arguments, int timeoutMs = 15000) const;

    bool isRunning() const { return m_process && m_process->isRunning(); }
    qint64 pid() const { return m_process ? m_process->pid() : 0; }
    QByteArray output() const { return m_process ? m_process->output() : QByteArray(); }
    // The running program, for what a test asks of the process itself (how it ended).
    ChildProcess& process() { return *m_process; }

    // Log lines after the mark (set by markLog(), and at each start).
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
    QMap<QString, QString> environment() const;

    std::unique_ptr<ChildProcess> m_process;
    Launch m_launch;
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
