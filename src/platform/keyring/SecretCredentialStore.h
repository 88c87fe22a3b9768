// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CredentialStore.h"

#include <memory>

namespace platform {

class MainQueue;

// The token in the desktop keyring (Secret Service, through libsecret), one item per account
// in the default collection. The calls run one after another on a thread of their own and
// answer on the main queue.
//
// Each exchange with the keyring that needs no user has DeadlineMs to answer: a daemon that
// never answers must not keep the token unknown for long. Unlocking a locked keyring is
// different: the keyring shows its own prompt, and the call waits for the user's answer for as
// long as it takes.
class SecretCredentialStore final : public CredentialStore {
public:
    static constexpr int DeadlineMs = 3000;

    explicit SecretCredentialStore(MainQueue& mainQueue);
    // Calls not answered yet are dropped; a prompt still open is dismissed.
    ~SecretCredentialStore() override;
    SecretCredentialStore(const SecretCredentialStore&) = delete;
    SecretCredentialStore& operator=(const SecretCredentialStore&) = delete;

    void read(const QString& account, ReadCallback done) override;
    void write(const QString& account, const QString& secret, StatusCallback done) override;
    void remove(const QString& account, StatusCallback done) override;

    class Worker;

private:
    std::unique_ptr<Worker> m_worker;
};

} // namespace platform
