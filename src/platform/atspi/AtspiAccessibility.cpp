// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The AT-SPI 2 protocol spoken directly over the accessibility bus with QtDBus. libatspi is
// not used: it answers states from a cache that only events keep current, and a query it
// makes while dispatching an incoming event deadlocks libdbus (seen as a hang of the main
// thread). Plain calls with a timeout each, and errors that keep their D-Bus names, are all
// this backend needs.

#include "platform/atspi/AtspiBus.h"

namespace platform {

using namespace atspi;

AtspiAccessibility::AtspiAccessibility() : d(std::make_unique<Private>()) {}

AtspiAccessibility::~AtspiAccessibility()
{
    if (d->busOpen)
        QDBusConnection::disconnectFromBus(BusConnectionName);
}

bool AtspiAccessibility::isProcessTrusted(bool prompt)
{
    const std::optional<bool> enabled = d->readEnabled();
    if (!enabled)
        return false;
    if (*enabled || !prompt)
        return *enabled;
    // What assistive technologies do to turn accessibility on for the whole session.
    if (!d->writeEnabled(true))
        return false;
    return d->readEnabled().value_or(false);
}

} // namespace platform
