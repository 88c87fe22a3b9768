// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TrayMenu.h"

#include "support/Input.h"
#include "support/Polling.h"
#include "support/Screenshots.h"
#include "support/Windows.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace testsupport {

atspi::Element openTrayMenu(const TrayHost& tray, qint64 pid, int timeoutMs)
{
    atspi::FocusTracker focus;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Asked afresh each time: every update verdict rebuilds the tray item, icon and all. An
        // icon that has only just docked may miss the first click.
        const auto icon = tray.waitForIcon(pid);
        const auto g = icon ? windowGeometry(*icon) : std::nullopt;
        if (!g)
            continue;
        // The menu opens under the pointer on the press: the button goes up again above it,
        // still on the icon, so the release chooses no entry.
        const QPoint press(g->center().x(), g->y() + g->height() * 3 / 4);
        const QPoint release(g->center().x(), g->y() + 2);
        xdotool({"mousemove", QString::number(press.x()), QString::number(press.y())});
        xdotool({"mousedown", "3"});
        QTest::qWait(100);
        xdotool({"mousemove", QString::number(release.x()), QString::number(release.y())});
        xdotool({"mouseup", "3"});
        QTest::qWait(200);
        key(QStringLiteral("Down"));
        const atspi::Element entry = focus.waitFor(
            pid, [](const atspi::Element& e) { return e.role() == QLatin1String("menu item"); },
            2000);
        if (entry) {
            const atspi::Element menu = entry.parent();
            if (menu.isShowing())
                return menu;
        }
    }
    return {};
}

QStringList trayMenuEntries(const atspi::Element& menu)
{
    QStringList names;
    for (const atspi::Element& item : menu.children())
        if (item.role() == QLatin1String("menu item"))
            names << item.name();
    return names;
}

bool chooseFromTrayMenu(const TrayHost& tray, qint64 pid, const QString& entry,
                        const QString& screenshotName)
{
    const atspi::Element menu = openTrayMenu(tray, pid);
    if (!menu.find(entry, QStringLiteral("menu item")))
        return false;
    if (!screenshotName.isEmpty())
        screenshot(screenshotName);
    const auto focused = [&] {
        for (const atspi::Element& item : menu.children())
            if (item.role() == QLatin1String("menu item") && item.isFocused())
                return item.name();
        return QString();
    };
    for (int i = 0; i < 8; ++i) {
        const QString at = readUntil(focused, entry, 1000);
        if (at == entry)
            return key(QStringLiteral("Return"));
        if (!key(QStringLiteral("Down")) || !waitUntil([&] { return focused() != at; }, 2000))
            return false;
    }
    return false;
}

} // namespace testsupport
