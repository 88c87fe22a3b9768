// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace testsupport {

// True inside the private desktop session of scripts/test.sh.
bool inDesktopSession();

} // namespace testsupport

// Skips an integration test outside the private desktop session.
#define REQUIRE_DESKTOP_SESSION()                                                                  \
    do {                                                                                           \
        if (!testsupport::inDesktopSession())                                                      \
            QSKIP("needs the private desktop session (scripts/test.sh)");                          \
    } while (0)
