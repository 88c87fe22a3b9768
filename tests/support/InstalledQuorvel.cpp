// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/InstalledQuorvel.h"

#include "store/StorageManager.h"
#include "support/Input.h"
#include "support/Windows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace testsupport {

bool InstalledQuorvel::start(const QString& configDir, const QString& token)
{
    m_token = token;
    const QString dir = configDir + QStringLiteral("/quorvel");
    QDir().mkpath(dir);
    QSettings(dir + QStringLiteral("/quorvel.conf"), QSettings::IniFormat)
        .setValue(QLatin1String(StorageManager::legacyApiKeyKey), token);
    m_process = std::make_unique<ChildProcess>();
    m_mark = 0;
    if (!m_process->start(QStringLiteral(QUORVEL_INSTALLED_BIN), {},
                          {{QStringLiteral("XDG_CONFIG_HOME"), configDir}}))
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
    return waitForWindow(QStringLiteral("^Quorvel$"), timeoutMs, pid());
}

bool InstalledQuorvel::isPopupGone(quint64 popup) const
{
    return !windowExists(popup) || !isMapped(popup);
}

bool InstalledQuorvel::clickFooter(quint64 popup, int index)
{
    // Three buttons of equal width across the footer, 12 px margins and 8 px between them.
    const auto g = windowGeometry(popup);
    if (!g)
        return false;
    const double buttonWidth = (g->width() - 24 - 16) / 3.0;
    const int x = g->x() + 12 + int(index * (buttonWidth + 8) + buttonWidth / 2);
    const int y = g->y() + g->height() - 10 - 15;
    return clickAt(x, y);
}

bool InstalledQuorvel::pressUntilClosed(quint64 popup, int index)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (isPopupGone(popup))
            return true;
        clickFooter(popup, index);
        QDeadlineTimer settle(1000);
        while (!settle.hasExpired() && !isPopupGone(popup))
            QTest::qWait(20);
    }
    return isPopupGone(popup);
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
