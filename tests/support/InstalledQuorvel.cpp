// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/InstalledQuorvel.h"

#include "store/StorageManager.h"
#include "support/AccessibleControls.h"
#include "support/Input.h"
#include "support/Polling.h"
#include "support/Screenshots.h"
#include "support/Windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace testsupport {

QMap<QString, QString> quorvelEnvironment(const QString& configDir)
{
    return {{QStringLiteral("XDG_CONFIG_HOME"), configDir},
            {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
}

bool InstalledQuorvel::start(const QString& configDir, const QString& token,
                             const QMap<QString, QString>& env)
{
    m_token = token;
    const QString dir = configDir + QStringLiteral("/quorvel");
    QDir().mkpath(dir);
    QSettings(dir + QStringLiteral("/quorvel.conf"), QSettings::IniFormat)
        .setValue(QLatin1String(StorageManager::legacyApiKeyKey), token);
    m_process = std::make_unique<ChildProcess>();
    m_mark = 0;
    QMap<QString, QString> environment = quorvelEnvironment(configDir);
    environment.insert(env);
    if (!m_process->start(QStringLiteral(QUORVEL_INSTALLED_BIN), {}, environment))
        return false;
    return m_process->waitForOutput(QStringLiteral("StorageManager.shared.examples.isEmpty"),
                                    20000);
}

QByteArray InstalledQuorvel::stop(bool* leaked)
{
    if (!m_process)
        return {};
    m_process->stop();
    QByteArray out = m_process->output();
    const QByteArray secret = m_token.toUtf8();
    if (leaked)
        *leaked = !secret.isEmpty() && out.contains(secret);
    if (!secret.isEmpty())
        out.replace(secret, "<token>");
    m_process.reset();
    return out;
}

void InstalledQuorvel::keepWhatFailed() const
{
    if (!QTest::currentTestFailed())
        return;
    const QString name = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('-') +
                         QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_');
    QFile log(QStringLiteral(QUORVEL_BINARY_DIR "/screenshots/failed-%1.log").arg(name));
    if (log.open(QIODevice::WriteOnly))
        log.write(logSinceMark());
    screenshot(QStringLiteral("failed-%1.png").arg(name));
}

bool InstalledQuorvel::waitForLog(const QString& line, int timeoutMs)
{
    return m_process && m_process->waitForOutput(line, timeoutMs, m_mark);
}

void InstalledQuorvel::markLog()
{
    m_mark = output().size();
}

QByteArray InstalledQuorvel::logSinceMark() const
{
    return output().mid(m_mark);
}

std::optional<quint64> InstalledQuorvel::popupWindow(int timeoutMs)
{
    return waitForPopup(pid(), timeoutMs);
}

bool InstalledQuorvel::isPopupGone(quint64 popup) const
{
    return popupGone(popup);
}

bool InstalledQuorvel::pressUntilClosed(quint64 popup, PopupButton button, Press how)
{
    return testsupport::pressUntilClosed(pid(), popup, button, how);
}

QString popupButtonName(PopupButton button)
{
    switch (button) {
    case PopupButton::Retry:
        return QStringLiteral("Retry");
    case PopupButton::Copy:
        return QStringLiteral("Copy");
    case PopupButton::Replace:
        return QStringLiteral("Replace");
    case PopupButton::Close:
        return QStringLiteral("Close");
    }
    return {};
}

bool pressPopupButton(qint64 pid, PopupButton button, Press how, int timeoutMs)
{
    const QString name = popupButtonName(button);
    return how == Press::Click ? clickAccessibleButton(pid, name, timeoutMs)
                               : pressAccessibleButton(pid, name, timeoutMs);
}

std::optional<quint64> waitForPopup(qint64 pid, int timeoutMs)
{
    return waitForWindow(QStringLiteral("^Quorvel$"), timeoutMs, pid);
}

bool popupGone(quint64 popup)
{
    return !windowExists(popup) || !isMapped(popup);
}

bool pressUntilClosed(qint64 pid, quint64 popup, PopupButton button, Press how)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (popupGone(popup))
            return true;
        pressPopupButton(pid, button, how, int(deadline.remainingTime()));
        waitUntil([&] { return popupGone(popup); }, 1000);
    }
    return popupGone(popup);
}

namespace {

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int windowsOf(qint64 pid)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    int result = -1;
    int eventBase = 0, errorBase = 0;
    if (XResQueryExtension(display, &eventBase, &errorBase)) {
        // Every client's process, then the windows of those that are this process.
        XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(display, 1, &all, &count, &ids) == Success) {
            result = 0;
            const Atom window = XInternAtom(display, "WINDOW", False);
            for (long i = 0; i < count; ++i) {
                if (XResGetClientPid(&ids[i]) != pid)
                    continue;
                int types = 0;
                XResType* resources = nullptr;
                if (XResQueryClientResources(display, ids[i].spec.client, &types, &resources)) {
                    for (int t = 0; t < types; ++t) {
                        if (resources[t].resource_type == window)
                            result += int(resources[t].count);
                    }
                    XFree(resources);
                }
            }
            XResClientIdsDestroy(count, ids);
        }
    }
    XCloseDisplay(display);
    return result;
}

} // namespace

ProcessFootprint footprintOf(qint64 pid)
{
    ProcessFootprint footprint;
    footprint.residentKiB = residentKiB(pid);
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    if (fds.exists())
        footprint.fileDescriptors =
            int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    footprint.pooledThreads = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task) + QStringLiteral("/comm"));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++footprint.pooledThreads;
    }
    footprint.xWindows = windowsOf(pid);
    return footprint;
}

} // namespace testsupport
