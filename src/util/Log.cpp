// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Log.h"

#include <QTextBoundaryFinder>
#include <cstdio>
#include <mutex>

namespace util {

void logLine(const QString& line)
{
    static std::mutex mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

static qsizetype graphemeEnd(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    for (int i = 0; i < count && pos < text.size(); ++i) {
        pos = finder.toNextBoundary();
        if (pos < 0)
            return text.size();
    }
    return pos;
}

QString excerpt(const QString& text, int count)
{
    return text.left(graphemeEnd(text, count)) + QStringLiteral("...");
}

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

} // namespace util
