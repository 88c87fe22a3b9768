// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Log.h"

#include <QAbstractEventDispatcher>
#include <QTextBoundaryFinder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace util {

namespace {

// Read for every line: the coarse clock costs a fraction of the precise one, and its few
// milliseconds of resolution are nothing against the once-a-second rule.
std::int64_t nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
constexpr std::int64_t oneSecondNs = 1000000000;

// Lines wait here when standard output is not a terminal. A fixed array, so the fatal-signal
// handler can write it out with nothing but write(2): `g_used` counts only whole lines,
// published after they were copied in.
constexpr size_t bufferSize = 256 * 1024;
char g_buffer[bufferSize];
std::atomic<size_t> g_used{0};
std::int64_t g_oldest = 0; // when the first line now waiting was logged (nowNs)

std::mutex g_mutex;
std::function<void(const QString&)> g_sink;

void writeAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // nowhere to report it; the lines are lost with standard output
        }
        data += n;
        size -= size_t(n);
    }
}

void flushLocked()
{
    const size_t used = g_used.load(std::memory_order_acquire);
    if (used == 0)
        return;
    writeAll(g_buffer, used);
    g_used.store(0, std::memory_order_release);
}

void onFatalSignal(int sig)
{
    // Only async-signal-safe calls: the lock may be held by the thread that crashed.
    const size_t used = g_used.load(std::memory_order_acquire);
    if (used > 0)
        writeAll(g_buffer, used);
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool setUpBuffering()
{
    if (::isatty(STDOUT_FILENO))
        return false;
    std::atexit(flushLog);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous = {};
        // Leave a handler someone else installed alone.
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
            sigaction(sig, &action, nullptr);
    }
    return true;
}

bool isBuffered()
{
    static const bool buffered = setUpBuffering();
    return buffered;
}

// The first line a thread logs ties its event loop's idle moments to a flush.
void flushWhenThisThreadIdles()
{
    thread_local bool hooked = false;
    // A thread without an event loop (the transfers') asks on every line: its QThread, once
    // known, is cheaper to ask than to look up again.
    thread_local QThread* thread = nullptr;
    if (hooked)
        return;
    if (!thread)
        thread = QThread::currentThread();
    QAbstractEventDispatcher* dispatcher =
        thread ? QAbstractEventDispatcher::instance(thread) : nullptr;
    if (!dispatcher)
        return; // no event loop yet: the next line tries again
    hooked = true;
    QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
        [] {
            if (g_used.load(std::memory_order_relaxed) != 0)
                flushLog();
        },
        Qt::DirectConnection);
}

// The line and its line feed, as bytes; the sink gets `text` when the caller had it.
void writeLine(std::string_view bytes, const QString* text)
{
    const size_t size = bytes.size() + 1;
    const bool buffered = isBuffered();
    if (buffered)
        flushWhenThisThreadIdles();
    std::lock_guard lock(g_mutex);
    if (!buffered) {
        writeAll(bytes.data(), bytes.size());
        writeAll("\n", 1);
    } else {
        const std::int64_t now = nowNs();
        size_t used = g_used.load(std::memory_order_relaxed);
        if (used > 0 && (used + size > bufferSize || now - g_oldest >= oneSecondNs)) {
            flushLocked();
            used = 0;
        }
        if (size > bufferSize) {
            writeAll(bytes.data(), bytes.size());
            writeAll("\n", 1);
        } else {
            if (used == 0)
                g_oldest = now;
            std::memcpy(g_buffer + used, bytes.data(), bytes.size());
            g_buffer[used + bytes.size()] = '\n';
            g_used.store(used + size, std::memory_order_release);
        }
    }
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

void flushLog()
{
    std::lock_guard lock(g_mutex);
    flushLocked();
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

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

} // namespace util
