// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The session's GNOME Keyring as a user meets it: locked, and unlocked (or not) at its own
// prompt; and a session bus of its own where no Secret Service answers.

#include "support/Processes.h"

#include <QString>
#include <optional>

namespace testsupport {

// The default collection, locked with the Secret Service's own Lock call (no prompt).
bool lockDefaultCollection();
// Whether the default collection is locked, read over D-Bus as another client would.
std::optional<bool> defaultCollectionLocked();
// The password the session unlocked the keyring with (scripts/session.sh keeps it for tests).
QString keyringPassword();
// Answers the keyring's unlock prompt (gcr-prompter) as the user would: the password and
// Return, or Escape to dismiss it; saves a screenshot of it first. Waits until it has gone.
bool answerUnlockPrompt(bool unlock, int timeoutMs = 20000);
// Leaves the keyring unlocked whatever a test did, through the prompt if needed.
bool ensureUnlocked();

// A session bus with no services to activate: a Secret Service is absent, not started.
class PrivateBus {
public:
    // The bus's socket lives in dir, which must outlive the bus.
    bool start(const QString& dir);
    QString address() const { return m_address; }

private:
    ChildProcess m_daemon;
    QString m_address;
};

} // namespace testsupport
