// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/SecretScrubber.h"

#include <algorithm>

namespace rewrite {

namespace {

constexpr std::uint64_t base = 1000003;

std::uint64_t power(int n)
{
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= base;
    return p;
}

constexpr std::size_t bucketOf(std::uint64_t hash)
{
    return std::size_t((hash >> 17) & 1023);
}

} // namespace

SecretScrubber::SecretScrubber(const QString& secret)
    : m_secret(secret), m_width(int(std::min<qsizetype>(secret.size(), window)))
{
    if (m_width == 0)
        return;
    // Rolling hashes of each window of the secret; lines are scanned the same way, so the cost
    // per log line stays linear in its length.
    const std::uint64_t top = power(m_width - 1);
    std::uint64_t h = 0;
    for (qsizetype i = 0; i < secret.size(); ++i) {
        if (i >= m_width)
            h -= top * secret[i - m_width].unicode();
        h = h * base + secret[i].unicode();
        if (i + 1 >= m_width)
            m_hashes.push_back(h);
    }
    std::sort(m_hashes.begin(), m_hashes.end());
    m_hashes.erase(std::unique(m_hashes.begin(), m_hashes.end()), m_hashes.end());
    for (const std::uint64_t hash : m_hashes)
        m_filter[bucketOf(hash) / 64] |= std::uint64_t(1) << (bucketOf(hash) % 64);
}

QString SecretScrubber::operator()(const QString& line) const
{
    if (m_width == 0 || line.size() < m_width)
        return line;
    const std::uint64_t top = power(m_width - 1);
    const QStringView secret(m_secret);
    std::vector<std::pair<qsizetype, qsizetype>> spans; // [begin, end) to hide, merged
    const QChar* chars = line.constData();
    std::uint64_t h = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (i >= m_width)
            h -= top * chars[i - m_width].unicode();
        h = h * base + chars[i].unicode();
        if (i + 1 < m_width)
            continue;
        const std::size_t bucket = bucketOf(h);
        if (!(m_filter[bucket / 64] & (std::uint64_t(1) << (bucket % 64))))
            continue;
        if (!std::binary_search(m_hashes.begin(), m_hashes.end(), h))
            continue;
        const qsizetype begin = i + 1 - m_width;
        if (!secret.contains(QStringView(line).mid(begin, m_width)))
            continue;
        if (!spans.empty() && spans.back().second >= begin)
            spans.back().second = i + 1;
        else
            spans.emplace_back(begin, i + 1);
    }
    if (spans.empty())
        return line;
    QString out;
    out.reserve(line.size());
    qsizetype at = 0;
    for (const auto& [begin, end] : spans) {
        out += QStringView(line).mid(at, begin - at);
        out += QLatin1String("[redacted]");
        at = end;
    }
    out += QStringView(line).mid(at);
    return out;
}

} // namespace rewrite
