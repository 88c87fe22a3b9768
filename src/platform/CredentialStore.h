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
    // Why a call answered Unavailable, as far as the user can do something about it.
    enum class Failure {
        None,
        NoService, // no Secret Service on the session bus (or no session bus)
        NoAnswer,  // the keyring did not answer within the deadline
        Locked,    // the keyring stayed locked: its prompt was dismissed or failed
        Refused,   // the keyring answered with an error of its own
    };
    struct ReadResult {
        Status status = Status::NotFound;
        QString value;
        Failure failure = Failure::None;
    };
    using ReadCallback = std::function<void(const ReadResult&)>;
    using StatusCallback = std::function<void(Status, Failure)>;

    virtual ~CredentialStore() = default;
    virtual void read(const QString& account, ReadCallback done) = 0;
    virtual void write(const QString& account, const QString& secret, StatusCallback done) = 0;
    virtual void remove(const QString& account, StatusCallback done) = 0;
};

} // namespace platform
