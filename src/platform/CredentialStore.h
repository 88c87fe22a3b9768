// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace platform {

// The desktop's secure credential store (Secret Service).
//
// Every call returns at once and answers through its callback on the main thread, in the
// order the calls were made; a store that needs no waiting may answer before the call
// returns. A keyring that does not answer is given up on after a short deadline; a locked
// keyring that asks the user to unlock it is waited for as long as the user takes, without
// holding up the main thread.
class CredentialStore {
public:
    enum class Status { Ok, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::NotFound;
        QString value;
    };
    using ReadCallback = std::function<void(const ReadResult&)>;
    using StatusCallback = std::function<void(Status)>;

    virtual ~CredentialStore() = default;
    virtual void read(const QString& account, ReadCallback done) = 0;
    virtual void write(const QString& account, const QString& secret, StatusCallback done) = 0;
    virtual void remove(const QString& account, StatusCallback done) = 0;
};

} // namespace platform
