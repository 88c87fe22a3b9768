// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Log.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace util {

namespace {

std::mutex g_mutex;
std::function<void(const QString&)> g_sink;

void writeAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // nowhere to report it; the line is lost with standard output
        }
        data += n;
        size -= size_t(n);
    }
}

// The line and its line feed in one write, so lines of different threads never mix; the sink
// gets `text` when the caller had it.
void writeLine(std::string_view bytes, const QString* text)
{
    std::string line;
    line.reserve(bytes.size() + 1);
    line.append(bytes);
    line += '\n';
    std::lock_guard lock(g_mutex);
    writeAll(line.data(), line.size());
    if (g_sink)
        g_sink(text ? *text : fromUtf8Exact(bytes));
}

} // namespace

void logLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    writeLine(std::string_view(bytes.constData(), size_t(bytes.size())), &line);
}

void logLine(std::string_view utf8)
{
    writeLine(utf8, nullptr);
}

void setLogSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

static qsizetype graphemeEnd(const QString& text, int count)
{
    // ASCII without CR: every character is a cluster of its own, the last counted one too if
    // what follows is ASCII (a combining mark after it would join its cluster). Log lines are
    // mostly that, and the boundary finder costs far more than this walk.
    const QChar* chars = text.constData();
    qsizetype ascii = 0;
    while (ascii < count && ascii < text.size() && chars[ascii].unicode() < 0x80 &&
           chars[ascii] != u'\r')
        ++ascii;
    if (ascii == text.size() || (ascii == count && chars[ascii].unicode() < 0x80))
        return ascii;
    // A boundary finder works out the whole string it is given: it gets a window at the start
    // of the text only, so the excerpt of a text of megabytes costs no more than of a line.
    const qsizetype window = qMin(text.size(), qsizetype(count) * 16 + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
    qsizetype pos = 0;
    for (int i = 0; i < count && pos < window; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        pos = next;
    }
    if (pos < window || window == text.size())
        return pos;
    // The window's end may split a cluster (only clusters far longer than usual get there):
    // the exact answer from the whole text.
    QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
    pos = 0;
    for (int i = 0; i < count && pos < text.size(); ++i) {
        const qsizetype next = whole.toNextBoundary();
        if (next < 0)
            break;
        pos = next;
    }
    return pos;
}

QString fromUtf8Exact(std::string_view utf8)
{
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    QString out;
    while (utf8.substr(0, 3) == bom) {
        out += QChar(0xFEFF);
        utf8.remove_prefix(3);
    }
    return out + QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString excerpt(const QString& text, int count)
{
    return text.left(graphemeEnd(text, count)) + QStringLiteral("...");
}

void appendExcerpt(std::string& out, std::string_view utf8, int count)
{
    const std::size_t limit = std::min(utf8.size(), std::size_t(std::max(count, 0)));
    // No more bytes than the count: no more characters either, the text is whole.
    if (utf8.size() <= limit) {
        out += utf8;
        out += "...";
        return;
    }
    // The ASCII walk of graphemeEnd on bytes (an ASCII byte is an ASCII character), eight
    // at a time.
    std::size_t ascii = 0;
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    while (ascii + 8 <= limit) {
        std::uint64_t word;
        std::memcpy(&word, utf8.data() + ascii, 8);
        const std::uint64_t cr = word ^ (ones * '\r');
        if ((word | ((cr - ones) & ~cr)) & (ones * 0x80))
            break; // a byte from 0x80 up, or a CR
        ascii += 8;
    }
    while (ascii < limit && static_cast<unsigned char>(utf8[ascii]) < 0x80 && utf8[ascii] != '\r')
        ++ascii;
    if (ascii == limit && static_cast<unsigned char>(utf8[ascii]) < 0x80) {
        out.append(utf8.data(), ascii);
        out += "...";
        return;
    }
    // The boundary finder on a prefix: the count's clusters rarely take more code points than
    // the count and a few combining marks. A boundary before the end of the prefix is one of
    // the whole text too.
    std::size_t cut = 0;
    std::size_t points = 0;
    for (; cut < utf8.size(); ++cut) {
        if ((static_cast<unsigned char>(utf8[cut]) & 0xC0) != 0x80 && points++ == limit + 16)
            break;
    }
    if (cut < utf8.size()) {
        const QString head = fromUtf8Exact(utf8.substr(0, cut));
        const QString e = excerpt(head, count);
        if (e.size() - 3 < head.size()) {
            const QByteArray bytes = e.toUtf8();
            out.append(bytes.constData(), std::size_t(bytes.size()));
            return;
        }
    }
    const QByteArray e = excerpt(fromUtf8Exact(utf8), count).toUtf8();
    out.append(e.constData(), std::size_t(e.size()));
}

} // namespace util
