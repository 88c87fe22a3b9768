// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/QtMainQueue.h"

#include <QThread>
#include <QTimer>
#include <cmath>

namespace platform {

QtMainQueue::QtMainQueue() = default;

void QtMainQueue::async(std::function<void()> fn)
{
    QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection);
}

void QtMainQueue::after(double seconds, std::function<void()> fn)
{
    const int ms = static_cast<int>(std::lround(seconds * 1000.0));
    // Precise timers: the replace and paste steps depend on their order and spacing.
    QTimer::singleShot(ms, Qt::PreciseTimer, &m_context, std::move(fn));
}

void QtMainQueue::sleep(double seconds)
{
    QThread::usleep(static_cast<unsigned long>(std::lround(seconds * 1e6)));
}

} // namespace platform
