// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Log.h"

#include <QTextBoundaryFinder>
#include <cstdio>
#include <mutex>

namespace util {

namespace {
std::mutex g_mutex;
std::function<void(const QString&)> g_sink;
} // namespace

void logLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(g_mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    if (g_sink)
        g_sink(line);
}

void setLogSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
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
