// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Relay.h"
#include "Settings.h"
#include "TokenCheck.h"

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qserver {

// The Server header of every answer.
inline constexpr const char* serverName = "quorvel-server/" QUORVEL_VERSION;

// What every connection reads and nothing writes after start-up, so the I/O threads share it
// without locks.
struct ServerContext {
    explicit ServerContext(const Settings& settings);

    const Settings& settings;
    TokenCheck tokens;
    std::optional<RelayConfig> relay;
    std::string versionJson;
    // Listening on loopback: requests must also be addressed to loopback (see Session).
    bool loopback = false;
    // On loopback without tokens, any token is accepted, so the connection itself must come
    // from the user this server runs as: other users of the machine are refused.
    bool ownerOnly = false;
    uid_t ownUid = 0;
    std::string procNet; // where the socket tables are read from
    // Connections served at once, and the open-file limit they were counted from.
    std::size_t maxConnections = 1000;
    std::size_t openFileLimit = 1024;
};

} // namespace qserver
