// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CredentialStore.h"

namespace platform {

class SecretCredentialStore final : public CredentialStore {
public:
    ReadResult read(const QString&) override { return {Status::Unavailable, {}}; }
    Status write(const QString&, const QString&) override { return Status::Unavailable; }
    Status remove(const QString&) override { return Status::Unavailable; }
};

} // namespace platform
