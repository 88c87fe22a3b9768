// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace rewrite {

// Keeps the API token out of log lines whose text comes from outside (a server's error
// message may echo the token, whole or in part). Every run of at least `window` characters
// of the token found in a line, or the whole token when it is shorter, becomes "[redacted]".
class SecretScrubber {
public:
    static constexpr int window = 8;

    SecretScrubber() = default;
    explicit SecretScrubber(const QString& secret);

    bool isEmpty() const { return m_secret.isEmpty(); }
    QString operator()(const QString& line) const;

private:
    QString m_secret;
    int m_width = 0;
    std::vector<std::uint64_t> m_hashes; // sorted hashes of every window of the secret
    // A bit per bucket of those hashes: most windows of a line are ruled out by one test,
    // before the search.
    std::array<std::uint64_t, 16> m_filter{};
};

} // namespace rewrite
