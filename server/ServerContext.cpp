// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerContext.h"

#include "Protocol.h"
#include "SocketOwner.h"

#include <unistd.h>

namespace qserver {

ServerContext::ServerContext(const Settings& settings)
    : settings(settings), tokens(settings.tokens),
      versionJson(settings.versionJson.empty() ? ownVersionRecord() : settings.versionJson),
      loopback(isLoopbackAddress(settings.address)), ownerOnly(loopback && !tokens.configured()),
      ownUid(::geteuid()), procNet(defaultProcNet)
{}

} // namespace qserver
