// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/SecretScrubber.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace rewrite {

namespace {

constexpr std::uint64_t base = 1000003;
constexpr std::string_view redacted = "[redacted]";

__extension__ typedef unsigned __int128 Pair; // two member masks, the later one high

using Spans = std::vector<std::pair<std::size_t, std::size_t>>; // [begin, end), merged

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

void addSpan(Spans& spans, std::size_t begin, std::size_t end)
{
    if (!spans.empty() && spans.back().second >= begin)
        spans.back().second = std::max(spans.back().second, end);
    else
        spans.emplace_back(begin, end);
}

bool isHigh(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// One UTF-8 character from p (n > 0 bytes left): its code point and length. A byte that does
// not start a well-formed character reads as U+FFFD on its own, as text decoding would
// replace it.
std::pair<char32_t, int> decodeOne(const unsigned char* p, std::size_t n)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return {b, 1};
    int length = 0;
    char32_t c = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        lower = b == 0xE0 ? 0xA0 : 0x80;
        upper = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        lower = b == 0xF0 ? 0x90 : 0x80;
        upper = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0xFFFD, 1};
    }
    if (n < std::size_t(length) || p[1] < lower || p[1] > upper)
        return {0xFFFD, 1};
    for (int i = 1; i < length; ++i) {
        if (i > 1 && (p[i] & 0xC0) != 0x80)
            return {0xFFFD, 1};
        c = (c << 6) | (p[i] & 0x3F);
    }
    return {c, length};
}

} // namespace

struct SecretScrubber::Tables {
    std::u16string secret;
    int width = 0; // code units per window

    // Any secret, on code units: rolling hashes of each window of the secret, sorted, and a
    // bit per bucket of them, so most windows of a line are ruled out by one test.
    std::vector<std::uint64_t> hashes;
    std::array<std::uint64_t, 16> filter{};

    // An ASCII secret on bytes, where a unit is a byte: each window's bytes as a number,
    // sorted, and the set of the secret's bytes. Only a run of `width` bytes of that set can
    // match a window, and such runs are rare in a log line: the set is tested 16 or 32 bytes
    // at a time, the search runs at run ends only.
    bool ascii = false;
    std::vector<std::uint64_t> windows;
    std::array<bool, 256> member{};
    // member as a nibble table: bit h of nibbles[l] stands for the byte h * 16 + l.
    alignas(16) std::array<std::uint8_t, 16> nibbles{};

    std::uint64_t windowAt(const char* p) const
    {
        std::uint64_t v = 0;
        std::memcpy(&v, p, std::size_t(width));
        return v;
    }
    std::uint64_t memberMask(const char* p, std::size_t n) const
    {
        std::uint64_t m = 0;
        for (std::size_t j = 0; j < n; ++j)
            m |= std::uint64_t(member[static_cast<unsigned char>(p[j])]) << j;
        return m;
    }

    void scanUnits(const char16_t* units, std::size_t n, Spans& spans) const;
    void scanAscii(std::string_view line, Spans& spans) const;
    void scanBytes(std::string_view line, Spans& spans) const;
};

void SecretScrubber::Tables::scanUnits(const char16_t* units, std::size_t n, Spans& spans) const
{
    // Rolling hashes, as for the secret: the cost per line stays linear in its length.
    if (n < std::size_t(width))
        return;
    const std::uint64_t top = power(width - 1);
    const std::u16string_view whole(secret);
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= std::size_t(width))
            h -= top * units[i - std::size_t(width)];
        h = h * base + units[i];
        if (i + 1 < std::size_t(width))
            continue;
        const std::size_t bucket = bucketOf(h);
        if (!(filter[bucket / 64] & (std::uint64_t(1) << (bucket % 64))))
            continue;
        if (!std::binary_search(hashes.begin(), hashes.end(), h))
            continue;
        const std::size_t begin = i + 1 - std::size_t(width);
        if (whole.find(std::u16string_view(units + begin, std::size_t(width))) ==
            std::u16string_view::npos)
            continue;
        addSpan(spans, begin, i + 1);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) static std::uint64_t memberMask64(const std::uint8_t* nibbles,
                                                                   const char* p)
{
    const __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(nibbles));
    const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(-128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i low = _mm_set1_epi8(0x0F);
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i row = _mm_shuffle_epi8(table, _mm_and_si128(v, low));
        // Bytes from 0x80 up select no bit: never a member.
        const __m128i bit = _mm_shuffle_epi8(bits, _mm_and_si128(_mm_srli_epi16(v, 4), low));
        const __m128i absent = _mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128());
        mask |= std::uint64_t(~unsigned(_mm_movemask_epi8(absent)) & 0xFFFFu) << (16 * k);
    }
    return mask;
}
// The same, 32 bytes at a time.
__attribute__((target("avx2"))) static std::uint64_t memberMask64Avx2(const std::uint8_t* nibbles,
                                                                      const char* p)
{
    const __m256i table =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(nibbles)));
    const __m256i bits =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(-128), 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16,
                         32, 64, char(-128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i low = _mm256_set1_epi8(0x0F);
    std::uint64_t mask = 0;
    for (int k = 0; k < 2; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i row = _mm256_shuffle_epi8(table, _mm256_and_si256(v, low));
        const __m256i bit =
            _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
        const __m256i absent =
            _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), _mm256_setzero_si256());
        mask |= std::uint64_t(~std::uint32_t(_mm256_movemask_epi8(absent))) << (32 * k);
    }
    return mask;
}

enum class Simd { None, Ssse3, Avx2 };
static Simd simdLevel()
{
    static const Simd level = [] {
        __builtin_cpu_init();
        // QUORVEL_SIMD=ssse3 or none caps it, so the tests cover every way on one machine.
        const char* cap = std::getenv("QUORVEL_SIMD");
        const std::string_view limit = cap ? cap : "";
        if (__builtin_cpu_supports("avx2") && limit.empty())
            return Simd::Avx2;
        if (__builtin_cpu_supports("ssse3") && limit != "none")
            return Simd::Ssse3;
        return Simd::None;
    }();
    return level;
}
#endif

void SecretScrubber::Tables::scanAscii(std::string_view line, Spans& spans) const
{
    const std::size_t m = std::size_t(width);
    const std::size_t n = line.size();
    if (n < m)
        return;
    const char* s = line.data();
    std::uint64_t previous = 0; // the member mask of the block before
#if defined(__x86_64__) || defined(__i386__)
    const Simd simd = simdLevel();
    auto mask64 = [&](const char* p) {
        return simd == Simd::Avx2 ? memberMask64Avx2(nibbles.data(), p)
                                  : memberMask64(nibbles.data(), p);
    };
#endif
    for (std::size_t block = 0; block < n; block += 64) {
        const std::size_t left = n - block;
        std::uint64_t mask;
#if defined(__x86_64__) || defined(__i386__)
        if (simd != Simd::None) {
            if (left >= 64) {
                mask = mask64(s + block);
            } else if (n >= 64) {
                // The last 64 bytes of the line, without the ones already tested.
                mask = mask64(s + n - 64) >> (64 - left);
            } else {
                alignas(32) char padded[64] = {};
                std::memcpy(padded, s, n);
                mask = mask64(padded) & ((std::uint64_t(1) << n) - 1);
            }
        } else
#endif
            mask = memberMask(s + block, std::min<std::size_t>(64, left));
        if (mask == 0 && previous == 0)
            continue;
        // Bit j of `ends`: bytes block + j - m + 1 to block + j are all members. Doubling
        // the run length each step, with the block before shifted in.
        Pair run = (Pair(mask) << 64) | previous;
        if (m == 8) { // the usual case: the secret is longer than a window
            run &= run << 1;
            run &= run << 2;
            run &= run << 4;
        } else {
            std::size_t length = 1;
            while (length * 2 <= m) {
                run &= run << length;
                length *= 2;
            }
            if (length < m)
                run &= run << (m - length);
        }
        previous = mask;
        for (auto ends = std::uint64_t(run >> 64); ends != 0; ends &= ends - 1) {
            const std::size_t end = block + std::size_t(__builtin_ctzll(ends)) + 1;
            const std::size_t begin = end - m;
            if (std::binary_search(windows.begin(), windows.end(), windowAt(s + begin)))
                addSpan(spans, begin, end);
        }
    }
}

SecretScrubber::SecretScrubber(const QString& secret)
{
    if (secret.isEmpty())
        return;
    auto t = std::make_shared<Tables>();
    t->secret.assign(reinterpret_cast<const char16_t*>(secret.utf16()), std::size_t(secret.size()));
    t->width = int(std::min<qsizetype>(secret.size(), window));
    const std::size_t width = std::size_t(t->width);

    const std::uint64_t top = power(t->width - 1);
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < t->secret.size(); ++i) {
        if (i >= width)
            h -= top * t->secret[i - width];
        h = h * base + t->secret[i];
        if (i + 1 >= width)
            t->hashes.push_back(h);
    }
    std::sort(t->hashes.begin(), t->hashes.end());
    t->hashes.erase(std::unique(t->hashes.begin(), t->hashes.end()), t->hashes.end());
    for (const std::uint64_t hash : t->hashes)
        t->filter[bucketOf(hash) / 64] |= std::uint64_t(1) << (bucketOf(hash) % 64);

    t->ascii = std::all_of(t->secret.begin(), t->secret.end(), [](char16_t u) { return u < 0x80; });
    if (t->ascii) {
        std::string bytes(t->secret.begin(), t->secret.end());
        for (std::size_t begin = 0; begin + width <= bytes.size(); ++begin)
            t->windows.push_back(t->windowAt(bytes.data() + begin));
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            t->member[b] = true;
            t->nibbles[b & 0x0F] |= std::uint8_t(1u << (b >> 4));
        }
        std::sort(t->windows.begin(), t->windows.end());
        t->windows.erase(std::unique(t->windows.begin(), t->windows.end()), t->windows.end());
    }
    m_tables = std::move(t);
}

QString SecretScrubber::operator()(const QString& line) const
{
    if (!m_tables)
        return line;
    const auto* units = reinterpret_cast<const char16_t*>(line.utf16());
    const std::size_t n = std::size_t(line.size());
    Spans spans;
    m_tables->scanUnits(units, n, spans);
    if (spans.empty())
        return line;
    // Whole characters only: half a surrogate pair would be left standing alone.
    Spans whole;
    for (auto [begin, end] : spans) {
        if (begin > 0 && isLow(units[begin]) && isHigh(units[begin - 1]))
            --begin;
        if (end < n && isLow(units[end]) && isHigh(units[end - 1]))
            ++end;
        addSpan(whole, begin, end);
    }
    QString out;
    out.reserve(line.size());
    std::size_t at = 0;
    for (const auto& [begin, end] : whole) {
        out += QStringView(units + at, qsizetype(begin - at));
        out += QLatin1String(redacted.data(), qsizetype(redacted.size()));
        at = end;
    }
    out += QStringView(units + at, qsizetype(n - at));
    return out;
}

void SecretScrubber::Tables::scanBytes(std::string_view line, Spans& spans) const
{
    if (ascii) {
        scanAscii(line, spans);
        return;
    }
    // The line's code units, each with the bytes of the character it belongs to.
    thread_local std::u16string units;
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> chars;
    units.clear();
    chars.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        const auto [c, length] = decodeOne(p + i, line.size() - i);
        const std::pair<std::uint32_t, std::uint32_t> bytes{std::uint32_t(i),
                                                            std::uint32_t(i + std::size_t(length))};
        if (c >= 0x10000) {
            units += char16_t(0xD800 + ((c - 0x10000) >> 10));
            units += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            chars.push_back(bytes);
            chars.push_back(bytes);
        } else {
            units += char16_t(c);
            chars.push_back(bytes);
        }
        i += std::size_t(length);
    }
    Spans unitSpans;
    scanUnits(units.data(), units.size(), unitSpans);
    for (const auto& [begin, end] : unitSpans)
        addSpan(spans, chars[begin].first, chars[end - 1].second);
}

std::string_view SecretScrubber::operator()(std::string_view line, std::string& scratch) const
{
    if (!m_tables)
        return line;
    Spans spans;
    m_tables->scanBytes(line, spans);
    if (spans.empty())
        return line;
    scratch.clear();
    std::size_t at = 0;
    for (const auto& [begin, end] : spans) {
        scratch.append(line.data() + at, begin - at);
        scratch += redacted;
        at = end;
    }
    scratch.append(line.data() + at, line.size() - at);
    return scratch;
}

bool SecretScrubber::finds(std::string_view text) const
{
    if (!m_tables)
        return false;
    Spans spans;
    m_tables->scanBytes(text, spans);
    return !spans.empty();
}

std::string_view SecretScrubber::scrubAround(std::string_view line, std::size_t cleanBegin,
                                             std::size_t cleanEnd, std::string& scratch) const
{
    if (!m_tables)
        return line;
    const Tables& t = *m_tables;
    // Any window of an ASCII secret is `width` bytes: one that starts before the clean part
    // lies in its first width - 1 bytes and before, one that ends after it in its last
    // width - 1 bytes and after. Only those two ends need a search.
    const std::size_t reach = std::size_t(t.width) - 1;
    if (t.ascii && cleanEnd <= line.size() && cleanEnd - cleanBegin > 2 * reach) {
        Spans spans;
        t.scanAscii(line.substr(0, cleanBegin + reach), spans);
        if (cleanEnd < line.size())
            t.scanAscii(line.substr(cleanEnd - reach), spans);
        if (spans.empty())
            return line;
    }
    return (*this)(line, scratch); // something to hide: the whole line, once
}

} // namespace rewrite
