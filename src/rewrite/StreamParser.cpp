// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/StreamParser.h"

#include "util/Log.h"
#include "wire/Reply.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rewrite {

namespace {

constexpr char replacement[] = "\xEF\xBF\xBD";

inline bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that matter while scanning inside the top-level object.
constexpr std::array<std::uint8_t, 256> objectClass = [] {
    std::array<std::uint8_t, 256> t{};
    t['"'] = 1;
    t['\\'] = 2;
    t['{'] = 3;
    t['}'] = 4;
    return t;
}();

// Whether "data: " occurs in text. A search keyed on its first letter stops at every "d" of
// ordinary text; comparing all six bytes at sixteen positions at once does not.
bool containsDataMarker(std::string_view text)
{
    static constexpr std::string_view marker = wire::dataPrefix;
    static_assert(marker == "data: ", "the vector compare below spells the marker out");
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i m0 = _mm_set1_epi8('d'), m1 = _mm_set1_epi8('a'), m2 = _mm_set1_epi8('t'),
                  m4 = _mm_set1_epi8(':'), m5 = _mm_set1_epi8(' ');
    auto load = [](const char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    while (end - p >= 16 + 5) {
        const __m128i hit = _mm_and_si128(
            _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(load(p), m0), _mm_cmpeq_epi8(load(p + 1), m1)),
                _mm_and_si128(_mm_cmpeq_epi8(load(p + 2), m2), _mm_cmpeq_epi8(load(p + 3), m1))),
            _mm_and_si128(_mm_cmpeq_epi8(load(p + 4), m4), _mm_cmpeq_epi8(load(p + 5), m5)));
        if (_mm_movemask_epi8(hit))
            return true;
        p += 16;
    }
#endif
    return std::string_view(p, std::size_t(end - p)).find(marker) != std::string_view::npos;
}

void readError(const json::Document::Value& error, QString* type, QString* message)
{
    const auto t = error.member("type");
    const auto m = error.member("message");
    *type = t.isString() ? t.toString() : QStringLiteral("unknown_error");
    *message = m.isString()
                   ? m.toString()
                   : QCoreApplication::translate("StreamDelegate", "Unknown error occurred");
}

} // namespace

ByteBuffer::~ByteBuffer()
{
    std::free(m_data);
}

void ByteBuffer::append(const char* bytes, std::size_t size)
{
    if (size == 0)
        return;
    if (m_size + size > m_capacity) {
        const std::size_t capacity = std::max({m_size + size, m_capacity * 2, std::size_t(256)});
        void* grown = std::realloc(m_data, capacity);
        if (!grown)
            throw std::bad_alloc();
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
    }
    std::memcpy(m_data + m_size, bytes, size);
    m_size += size;
}

void ByteBuffer::erasePrefix(std::size_t count)
{
    if (count >= m_size) {
        m_size = 0;
        return;
    }
    std::memmove(m_data, m_data + count, m_size - count);
    m_size -= count;
}

template <class Out> void Utf8Repair::feed(const char* bytes, std::size_t size, Out& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < size) {
        if (m_needed == 0) {
            std::size_t j = i;
#if defined(__SSE2__)
            while (j + 16 <= size) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
                const int high = _mm_movemask_epi8(v);
                if (high) {
                    j += std::size_t(__builtin_ctz(unsigned(high)));
                    break;
                }
                j += 16;
            }
#endif
            while (j + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, p + j, 8);
                if (word & 0x8080808080808080ull)
                    break;
                j += 8;
            }
            while (j < size && p[j] < 0x80)
                ++j;
            if (j > i) {
                out.append(bytes + i, j - i);
                i = j;
                if (i >= size)
                    break;
            }
            const unsigned char b = p[i++];
            if (b >= 0xC2 && b <= 0xDF) {
                m_needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_needed = 2;
                if (b == 0xE0)
                    m_lower = 0xA0;
                else if (b == 0xED)
                    m_upper = 0x9F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_needed = 3;
                if (b == 0xF0)
                    m_lower = 0x90;
                else if (b == 0xF4)
                    m_upper = 0x8F;
            } else {
                out.append(replacement, 3);
                continue;
            }
            m_pending[0] = b;
            m_seen = 0;
            continue;
        }
        const unsigned char b = p[i];
        if (b < m_lower || b > m_upper) {
            // The pending bytes can never complete; this byte starts afresh.
            out.append(replacement, 3);
            m_needed = m_seen = 0;
            m_lower = 0x80;
            m_upper = 0xBF;
            continue;
        }
        m_lower = 0x80;
        m_upper = 0xBF;
        m_pending[1 + m_seen++] = b;
        ++i;
        if (m_seen == m_needed) {
            out.append(reinterpret_cast<const char*>(m_pending), std::size_t(1 + m_needed));
            m_needed = m_seen = 0;
        }
    }
}

template void Utf8Repair::feed<ByteBuffer>(const char*, std::size_t, ByteBuffer&);
template void Utf8Repair::feed<std::string>(const char*, std::size_t, std::string&);

void appendChunkExcerpt(std::string& out, std::string_view text)
{
    constexpr int characters = 100;
    // Converting a whole chunk to find 100 characters would cost more than parsing it: 100
    // characters of up to four bytes fit in the probe, unless combining marks pile up (then
    // the whole chunk is read).
    constexpr std::size_t probe = 512;
    if (text.size() > probe) {
        std::size_t cut = probe;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        const std::size_t before = out.size();
        util::appendExcerpt(out, text.substr(0, cut), characters);
        // A boundary before the end of the probe is one of the whole text too.
        if (out.size() - before - 3 < cut)
            return;
        out.resize(before);
    }
    util::appendExcerpt(out, text, characters);
}

StreamParser::StreamParser(Sink& sink, Logging logging)
    : m_sink(sink), m_logging(logging == Logging::On)
{}

void StreamParser::logLine()
{
    util::logLine(m_scrub(std::string_view(m_line), m_scrubbed));
}

void StreamParser::log(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    util::logLine(
        m_scrub(std::string_view(bytes.constData(), std::size_t(bytes.size())), m_scrubbed));
}

void StreamParser::feed(const char* data, std::size_t size)
{
    const std::size_t oldSize = m_buffer.size();
    m_utf8.feed(data, size, m_buffer);
    if (m_logging) {
        const std::string_view chunk = std::string_view(m_buffer).substr(oldSize);
        m_line.assign("📦 [StreamDelegate] Received chunk: ");
        appendChunkExcerpt(m_line, chunk);
        logLine();
    }
    if (checkWholeBodyError())
        return;
    splitLines();
}

bool StreamParser::checkWholeBodyError()
{
    if (!m_dataSeen) {
        // Search the new bytes only, with an overlap for a marker cut by the chunk boundary.
        const std::size_t from = m_dataScanned >= 5 ? m_dataScanned - 5 : 0;
        m_dataSeen = containsDataMarker(std::string_view(m_buffer).substr(from));
        m_dataScanned = m_buffer.size();
    }
    if (m_dataSeen)
        return false;
    advanceBodyScan();
    // Only a buffer whose top-level object has closed, with nothing but white space after it,
    // can parse as one object; anything else cannot be an error object yet.
    if (m_body != Body::Closed)
        return false;
    if (!m_verdictKnown) {
        m_verdictKnown = true;
        m_verdictIsError = false;
        // The whole body is validated, but only its top level is kept: a large body costs no
        // node per value. The error object alone is then read in full.
        if (m_doc.parse(std::string_view(m_buffer).substr(0, m_closeEnd), 1)) {
            const auto error = m_doc.root().member("error");
            if (error.isObject() && m_errorDoc.parse(error.text())) {
                m_verdictIsError = true;
                readError(m_errorDoc.root(), &m_errorType, &m_errorMessage);
            }
        }
    }
    if (!m_verdictIsError)
        return false;
    if (m_logging)
        log(QStringLiteral("❌ [StreamDelegate] Non-streaming error - Type: ") + m_errorType +
            QStringLiteral(", Message: ") + m_errorMessage);
    m_sink.wholeBodyError(m_errorType, m_errorMessage);
    return true;
}

void StreamParser::advanceBodyScan()
{
    const char* s = m_buffer.data();
    const std::size_t n = m_buffer.size();
    std::size_t i = m_bodyScanned;
    while (i < n && m_body != Body::Dead) {
        switch (m_body) {
        case Body::Start:
            if (isJsonSpace(s[i]))
                ++i;
            else if (s[i] == '{') {
                m_body = Body::InObject;
                m_depth = 1;
                ++i;
            } else
                m_body = Body::Dead;
            break;
        case Body::InObject:
            if (m_escape) {
                m_escape = false;
                ++i;
                break;
            }
            while (i < n && objectClass[static_cast<unsigned char>(s[i])] == 0)
                ++i;
            if (i >= n)
                break;
            switch (objectClass[static_cast<unsigned char>(s[i++])]) {
            case 1:
                m_inString = !m_inString;
                break;
            case 2:
                if (m_inString)
                    m_escape = true;
                break;
            case 3:
                if (!m_inString)
                    ++m_depth;
                break;
            case 4:
                if (!m_inString && --m_depth == 0) {
                    m_body = Body::Closed;
                    m_closeEnd = i;
                }
                break;
            }
            break;
        case Body::Closed:
            if (isJsonSpace(s[i]))
                ++i;
            else
                m_body = Body::Dead;
            break;
        case Body::Dead:
            break;
        }
    }
    m_bodyScanned = n;
}

void StreamParser::resetBodyScan()
{
    m_dataSeen = false;
    m_dataScanned = 0;
    m_body = Body::Start;
    m_bodyScanned = 0;
    m_depth = 0;
    m_inString = m_escape = false;
    m_closeEnd = 0;
    m_verdictKnown = m_verdictIsError = false;
}

void StreamParser::splitLines()
{
    const char* s = m_buffer.data();
    const std::size_t n = m_buffer.size();
    std::size_t start = 0;
    std::size_t from = m_lfFreeUntil;
    while (from < n) {
        const void* hit = std::memchr(s + from, '\n', n - from);
        if (!hit)
            break;
        const std::size_t lf = std::size_t(static_cast<const char*>(hit) - s);
        processLine(std::string_view(s + start, lf - start));
        start = from = lf + 1;
    }
    if (start > 0) {
        m_buffer.erasePrefix(start);
        // The buffer now starts elsewhere: what it could be is decided afresh on the next chunk.
        resetBodyScan();
    }
    m_lfFreeUntil = m_buffer.size();
}

void StreamParser::processLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (m_logging) {
        m_line.assign("📄 [StreamDelegate] Processing line: ");
        m_line += line;
        logLine();
    }
    if (line.substr(0, wire::dataPrefix.size()) != wire::dataPrefix)
        return;
    const std::string_view payload = line.substr(wire::dataPrefix.size());
    if (payload == wire::donePayload) {
        if (m_logging) {
            m_line.assign("🏁 [StreamDelegate] Stream completed");
            logLine();
        }
        return;
    }
    if (!m_doc.parse(payload, json::Document::maxDepth, m_logging))
        return;
    const auto root = m_doc.root();
    if (!root.isObject())
        return;
    if (m_logging) {
        m_line.assign("📋 [StreamDelegate] Stream JSON: ");
        if (const std::string_view compact = root.compactText(); !compact.empty())
            m_line += compact;
        else
            root.appendPrintout(m_line);
        logLine();
    }
    static constexpr std::string_view keys[] = {"error", "choices"};
    json::Document::Value found[2];
    root.members(keys, found, 2);
    const auto& error = found[0];
    if (error.isObject()) {
        QString type, message;
        readError(error, &type, &message);
        if (m_logging)
            log(QStringLiteral("❌ [StreamDelegate] Streaming error - Type: ") + type +
                QStringLiteral(", Message: ") + message);
        m_sink.streamError(type, message);
        return;
    }
    const auto content = found[1].at(0).member("delta").member("content");
    if (!content.isString())
        return;
    if (m_logging) {
        m_line.assign("📝 [StreamDelegate] Token received: ");
        if (const std::string_view raw = content.unescapedString(); !raw.empty())
            m_line += raw;
        else
            content.appendString(m_line);
        logLine();
    }
    m_sink.token(content.toString());
}

} // namespace rewrite
