// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/AtspiClient.h"
#include "support/TrayHost.h"

#include <QString>
#include <QStringList>

namespace testsupport {

// The menu of a program's icon in the tray, opened and chosen from as a user does: a click on
// the icon, then Down to its first entry, whose focus event leads to the menu (Qt keeps pop-up
// menus out of the application's tree). Null when it did not open within the time.
atspi::Element openTrayMenu(const TrayHost& tray, qint64 pid, int timeoutMs = 15000);
// The titles of its entries, separators left out.
QStringList trayMenuEntries(const atspi::Element& menu);
// Opens the menu and chooses the entry as a keyboard user does, the entry found by its name on
// the accessibility bus: Down to it, then Return, which closes the menu too. (An entry pressed
// over the bus leaves the menu open; the Escape that closed it then could reach a window that
// had just opened, and Escape closes Settings.) With screenshotName, the screen is saved with
// the menu open first. False when the menu or the entry was not there.
bool chooseFromTrayMenu(const TrayHost& tray, qint64 pid, const QString& entry,
                        const QString& screenshotName = QString());

} // namespace testsupport
