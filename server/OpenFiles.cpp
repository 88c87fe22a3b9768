// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFiles.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>

namespace qserver {

std::size_t raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        // An unlimited hard limit still stops at the kernel's own ceiling.
        if (raised.rlim_max == RLIM_INFINITY) {
            std::ifstream ceiling("/proc/sys/fs/nr_open");
            unsigned long value = 0;
            raised.rlim_max = (ceiling >> value) && value > 0 ? rlim_t(value) : rlim_t(1048576);
        }
        raised.rlim_cur = raised.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1048576 : std::size_t(limit.rlim_cur);
}

std::size_t connectionCap(std::size_t openFileLimit, bool relay, unsigned threads)
{
    // Standard streams, the listener, three descriptors for each thread's event queue and a
    // few for lookups (user names, host names, the kernel's socket diagnostics), and room for
    // connections closed to make room that are still on their way out.
    const std::size_t reserve = 64 + 3 * std::size_t(threads) + 32;
    const std::size_t perConnection = relay ? 2 : 1;
    return std::max<std::size_t>(
        1, openFileLimit > reserve ? (openFileLimit - reserve) / perConnection : 1);
}

} // namespace qserver
