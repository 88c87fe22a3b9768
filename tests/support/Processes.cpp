// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Processes.h"

#include "support/Polling.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QTest>
#include <QTimer>
#include <QtDebug>

namespace testsupport {

// ---- ChildProcess -----------------------------------------------------------

ChildProcess::ChildProcess()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        append(QProcess::StandardOutput, m_process.readAllStandardOutput());
    });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { append(QProcess::StandardError, m_process.readAllStandardError()); });
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const QString& program, const QStringList& args,
                         const QMap<QString, QString>& env, const QStringList& unset)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) {
        qWarning().noquote() << "could not start" << program << ':' << m_process.errorString();
        return false;
    }
    return true;
}

qint64 ChildProcess::pid() const
{
    return m_process.processId();
}

bool ChildProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void ChildProcess::append(QProcess::ProcessChannel channel, const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    m_output += data;
    (channel == QProcess::StandardOutput ? m_stdout : m_stderr) += data;
}

QByteArray ChildProcess::output() const
{
    QMutexLocker lock(&m_mutex);
    return m_output;
}

QByteArray ChildProcess::standardOutput() const
{
    QMutexLocker lock(&m_mutex);
    return m_stdout;
}

QByteArray ChildProcess::standardError() const
{
    QMutexLocker lock(&m_mutex);
    return m_stderr;
}

bool ChildProcess::waitForOutput(const QString& needle, int timeoutMs, qsizetype from)
{
    const QByteArray bytes = needle.toUtf8();
    return waitUntil(
        [&] {
            QMutexLocker lock(&m_mutex);
            return m_output.indexOf(bytes, from) >= 0;
        },
        timeoutMs);
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

int ChildProcess::exitCode() const
{
    return m_process.exitCode();
}

QProcess::ExitStatus ChildProcess::exitStatus() const
{
    return m_process.exitStatus();
}

void ChildProcess::write(const QByteArray& data)
{
    m_process.write(data);
}

void ChildProcess::closeWriteChannel()
{
    m_process.closeWriteChannel();
}

void ChildProcess::stop(int graceMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(graceMs)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// ---- run ----------------------------------------------------------------------

RunResult run(const QString& program, const QStringList& args, int timeoutMs,
              const QByteArray& input)
{
    RunResult result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        qWarning().noquote() << "could not start" << program << ':' << process.errorString();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    // The event loop keeps running: the command may be asking this very process
    // (an X selection we own, a window of ours).
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "did not finish within"
                             << timeoutMs << "ms";
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

bool stopWithoutLeaking(ChildProcess& program, const QStringList& secrets, qsizetype shownBytes)
{
    program.stop();
    QByteArray output = program.output();
    bool leaked = false;
    for (const QString& secret : secrets) {
        const QByteArray bytes = secret.toUtf8();
        leaked = leaked || (!bytes.isEmpty() && output.contains(bytes));
    }
    if (!QTest::currentTestFailed())
        return !leaked;
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            output.replace(secret.toUtf8(), "<secret>");
    if (shownBytes >= 0 && output.size() > shownBytes)
        qWarning().noquote() << "program output (last" << shownBytes << "bytes):\n"
                             << output.right(shownBytes);
    else
        qWarning().noquote() << "program output:\n" << output;
    return !leaked;
}

} // namespace testsupport
