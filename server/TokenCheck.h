// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qserver {

// Decides whether a bearer token is accepted. Only digests of the tokens are kept, and a
// token is compared with every one of them in constant time, so neither its content nor its
// length shows in the time an answer takes.
class TokenCheck {
public:
    explicit TokenCheck(const std::vector<std::string>& tokens);

    // With no tokens configured any non-empty token is accepted (the server then listens
    // on loopback only; see Settings).
    bool accepts(std::string_view token) const;
    bool configured() const { return !m_digests.empty(); }
    std::size_t count() const { return m_digests.size(); }

private:
    using Digest = std::array<unsigned char, 32>;
    static Digest digest(std::string_view text);
    std::vector<Digest> m_digests;
};

// The token of an "Authorization: Bearer TOKEN" header value; empty when there is none.
std::string_view bearerToken(std::string_view authorization);

} // namespace qserver
