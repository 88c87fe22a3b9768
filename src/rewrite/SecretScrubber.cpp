// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/SecretScrubber.h"

#include "util/Log.h"

#include <QByteArray>
#include <algorithm>
#include <utility>
#include <vector>

namespace rewrite {

namespace {

using Spans = std::vector<std::pair<qsizetype, qsizetype>>; // [begin, end) of code units

} // namespace

SecretScrubber::SecretScrubber(const QString& secret)
{
    const qsizetype width = std::min<qsizetype>(secret.size(), window);
    for (qsizetype i = 0; width > 0 && i + width <= secret.size(); ++i) {
        const QString run = secret.mid(i, width);
        if (!m_windows.contains(run))
            m_windows.append(run);
    }
}

QString SecretScrubber::operator()(const QString& line) const
{
    Spans spans;
    for (const QString& run : m_windows)
        for (qsizetype at = line.indexOf(run); at >= 0; at = line.indexOf(run, at + 1))
            spans.emplace_back(at, at + run.size());
    if (spans.empty())
        return line;
    std::sort(spans.begin(), spans.end());
    Spans hidden; // merged where they overlap or touch: one redaction each
    for (auto [begin, end] : spans) {
        // Whole characters only: half a surrogate pair would be left standing alone.
        if (begin > 0 && line[begin].isLowSurrogate() && line[begin - 1].isHighSurrogate())
            --begin;
        if (end < line.size() && line[end].isLowSurrogate() && line[end - 1].isHighSurrogate())
            ++end;
        if (!hidden.empty() && begin <= hidden.back().second)
            hidden.back().second = std::max(hidden.back().second, end);
        else
            hidden.emplace_back(begin, end);
    }
    QString out;
    out.reserve(line.size());
    qsizetype done = 0;
    for (const auto& [begin, end] : hidden) {
        out += QStringView(line).mid(done, begin - done);
        out += QLatin1String("[redacted]");
        done = end;
    }
    out += QStringView(line).mid(done);
    return out;
}

std::string_view SecretScrubber::operator()(std::string_view line, std::string& scratch) const
{
    if (isEmpty())
        return line;
    const QString text = util::fromUtf8Exact(line);
    const QString scrubbed = (*this)(text);
    if (scrubbed.size() == text.size() && scrubbed == text)
        return line;
    const QByteArray bytes = scrubbed.toUtf8();
    scratch.assign(bytes.constData(), std::size_t(bytes.size()));
    return scratch;
}

} // namespace rewrite
