// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CredentialStore.h"

namespace platform {

// The token in the desktop keyring (Secret Service, through libsecret), one item per account
// in the default collection. A call that gets no answer within its deadline reports
// Unavailable: a keyring daemon that never answers, or a locked keyring waiting on a prompt,
// must not hold up start-up.
class SecretCredentialStore final : public CredentialStore {
public:
    static constexpr int DeadlineMs = 3000;

    ReadResult read(const QString& account) override;
    Status write(const QString& account, const QString& secret) override;
    Status remove(const QString& account) override;
};

} // namespace platform
