// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include <QtGlobal>

namespace testsupport {

bool inDesktopSession()
{
    return qEnvironmentVariable("QUORVEL_TEST_SESSION") == QLatin1String("1");
}

} // namespace testsupport
