// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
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

    bool isEmpty() const { return !m_tables; }
    QString operator()(const QString& line) const;
    // The same on a line of UTF-8: the line itself when nothing in it is hidden, else the
    // scrubbed line, built in scratch.
    std::string_view operator()(std::string_view line, std::string& scratch) const;

    // Whether anything in text would be hidden.
    bool finds(std::string_view text) const;
    // The same as scrubbing the line, for a line whose bytes [cleanBegin, cleanEnd) were
    // copied from a text in which finds() found nothing: the log lines of one stream line
    // repeat its bytes, which are then searched once.
    std::string_view scrubAround(std::string_view line, std::size_t cleanBegin,
                                 std::size_t cleanEnd, std::string& scratch) const;

private:
    struct Tables;
    // Built once per secret and shared by copies: the delegate hands its scrubber to the
    // main thread's callbacks.
    std::shared_ptr<const Tables> m_tables;
};

} // namespace rewrite
