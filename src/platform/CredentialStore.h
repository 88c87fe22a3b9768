// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The desktop's secure credential store (Secret Service). Every call is bounded in time.
class CredentialStore {
public:
    enum class Status { Ok, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::NotFound;
        QString value;
    };
    virtual ~CredentialStore() = default;
    virtual ReadResult read(const QString& account) = 0;
    virtual Status write(const QString& account, const QString& secret) = 0;
    virtual Status remove(const QString& account) = 0;
};

} // namespace platform
