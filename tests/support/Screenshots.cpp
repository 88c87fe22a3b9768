// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Screenshots.h"

#include "support/Polling.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace testsupport {

QString screenshot(const QString& fileName, quint64 window)
{
    const QString dir = QStringLiteral(QUORVEL_BINARY_DIR "/screenshots");
    if (!QDir().mkpath(dir))
        return {};
    // Only a plain name: the picture always lands in the screenshots directory.
    QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty())
        return {};
    if (!name.endsWith(QLatin1String(".png")))
        name += QLatin1String(".png");
    const QString path = dir + QLatin1Char('/') + name;
    QFile::remove(path);
    const RunResult r = run(QStringLiteral("import"),
                            {QStringLiteral("-window"),
                             window ? QString::number(window) : QStringLiteral("root"), path},
                            20000);
    if (!r.ok() || !QFileInfo::exists(path)) {
        qWarning().noquote() << "screenshot failed:" << QString::fromLocal8Bit(r.standardError);
        return {};
    }
    return path;
}

QImage stillScreenshot(const QString& fileName, quint64 window, int timeoutMs)
{
    QImage last;
    waitUntil(
        [&] {
            const QImage shot(screenshot(fileName, window));
            const bool still = !shot.isNull() && shot == last;
            last = shot;
            return still;
        },
        timeoutMs);
    return last;
}

} // namespace testsupport
