// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "TokenCheck.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <strings.h>

namespace qserver {

TokenCheck::TokenCheck(const std::vector<std::string>& tokens)
{
    for (const std::string& t : tokens)
        m_digests.push_back(digest(t));
}

TokenCheck::Digest TokenCheck::digest(std::string_view text)
{
    Digest d{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), d.data(), &length, EVP_sha256(), nullptr);
    return d;
}

bool TokenCheck::accepts(std::string_view token) const
{
    if (token.empty())
        return false;
    if (m_digests.empty())
        return true;
    const Digest d = digest(token);
    int matched = 0;
    for (const Digest& known : m_digests)
        matched |= CRYPTO_memcmp(d.data(), known.data(), d.size()) == 0;
    return matched != 0;
}

std::string_view bearerToken(std::string_view authorization)
{
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() < scheme.size() ||
        ::strncasecmp(authorization.data(), scheme.data(), scheme.size()) != 0)
        return {};
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t'))
        token.remove_prefix(1);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
        token.remove_suffix(1);
    return token;
}

} // namespace qserver
