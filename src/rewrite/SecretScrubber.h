// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <string>
#include <string_view>

namespace rewrite {

// Keeps the API token out of log lines whose text comes from outside (a server's error
// message may echo the token, whole or in part). Every run of at least `window` characters
// of the token found in a line, or the whole token when it is shorter, becomes "[redacted]".
// Characters are counted in UTF-16 code units, on text and on UTF-8 bytes alike; a character
// only partly inside such a run (half of a surrogate pair) is hidden whole.
class SecretScrubber {
public:
    static constexpr int window = 8;

    SecretScrubber() = default;
    explicit SecretScrubber(const QString& secret);

    bool isEmpty() const { return m_windows.isEmpty(); }
    QString operator()(const QString& line) const;
    // The same on a line of UTF-8: the line itself when nothing in it is hidden, else the
    // scrubbed line, built in scratch.
    std::string_view operator()(std::string_view line, std::string& scratch) const;

private:
    // Each distinct run of `window` code units of the secret (the secret itself when shorter).
    QList<QString> m_windows;
};

} // namespace rewrite
