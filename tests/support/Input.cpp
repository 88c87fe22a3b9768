// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Input.h"

namespace testsupport {

RunResult xdotool(const QStringList& args, int timeoutMs)
{
    return run(QStringLiteral("xdotool"), args, timeoutMs);
}

bool typeText(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"),
                    QStringLiteral("--"), text},
                   30000)
        .ok();
}

bool key(const QString& combos)
{
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                     QStringLiteral("--")};
    args += combos.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return xdotool(args).ok();
}

bool clickAt(int x, int y, int button, int count)
{
    // mousemove --sync waits for the pointer to move, forever if it is already there.
    xdotool(
        {QStringLiteral("mousemove"), QString::number(x > 0 ? x - 1 : x + 1), QString::number(y)});
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"),
                    QString::number(button)})
        .ok();
}

} // namespace testsupport
