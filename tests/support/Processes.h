// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Child processes of a test: started, watched and always stopped by the test.

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// A program the test starts; stopped (terminate, then kill after a deadline)
// when the object goes away.
class ChildProcess {
public:
    ChildProcess();
    virtual ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // env: variables added to (or replacing those of) the test's environment;
    // unset: variables removed from it. False if the program could not be started.
    bool start(const QString& program, const QStringList& args,
               const QMap<QString, QString>& env = {}, const QStringList& unset = {});

    qint64 pid() const;
    bool isRunning() const;

    // stdout and stderr in the order they arrived; safe to call from any thread.
    QByteArray output() const;
    QByteArray standardOutput() const;
    QByteArray standardError() const;

    // Waits until output() contains needle at or after byte offset `from`.
    bool waitForOutput(const QString& needle, int timeoutMs, qsizetype from = 0);
    bool waitForFinished(int timeoutMs);
    int exitCode() const;
    QProcess::ExitStatus exitStatus() const;

    void write(const QByteArray& data);
    void closeWriteChannel();

    // Terminates, then kills if it has not ended within graceMs.
    void stop(int graceMs = 3000);

private:
    void append(QProcess::ProcessChannel channel, const QByteArray& data);

    QProcess m_process;
    mutable QMutex m_mutex;
    QByteArray m_output;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// The result of a short command run to its end.
struct RunResult {
    bool finished = false; // false: not started or timed out (then killed)
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    bool ok() const { return finished && exitCode == 0; }
};

// Runs a program to its end while the event loop keeps running.
RunResult run(const QString& program, const QStringList& args, int timeoutMs = 10000,
              const QByteArray& input = {});

// Stops the program and says whether its output stayed free of every secret. When the running
// test has failed, the output (its last shownBytes, where that is less) goes to the test log,
// the secrets masked.
bool stopWithoutLeaking(ChildProcess& program, const QStringList& secrets,
                        qsizetype shownBytes = -1);

} // namespace testsupport
