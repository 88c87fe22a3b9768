// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/Json.h"

#include "util/Log.h"

#include <QByteArray>
#include <array>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rewrite::json {

namespace {

// String body bytes: 0 plain, 1 quote, 2 backslash, 3 control character (not allowed raw).
constexpr std::array<std::uint8_t, 256> stringClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = 3;
    t['"'] = 1;
    t['\\'] = 2;
    return t;
}();

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline int hex4(const char* p)
{
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

} // namespace

namespace {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The byte at p, or NUL at the end: NUL is valid nowhere in JSON outside a string, and inside
// one it is a raw control character, so the end needs no test of its own.
inline char at(const char* p, const char* end)
{
    return p < end ? *p : '\0';
}

inline const char* skipSpace(const char* p, const char* end)
{
    // Compact JSON has no white space: leave at once on anything above the blank.
    while (p < end && static_cast<unsigned char>(*p) <= ' ' && isSpace(*p))
        ++p;
    return p;
}

// p is just past the opening quote; returns the closing quote, or null when the string is
// not valid.
const char* scanString(const char* p, const char* end, bool* escaped)
{
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the first quote, backslash or control character.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i slash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                             _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            const int mask = _mm_movemask_epi8(hit);
            if (mask) {
                p += __builtin_ctz(unsigned(mask));
                break;
            }
            p += 16;
        }
#endif
        while (p < end && stringClass[static_cast<unsigned char>(*p)] == 0)
            ++p;
        if (p >= end)
            return nullptr;
        switch (stringClass[static_cast<unsigned char>(*p)]) {
        case 1:
            return p;
        case 3:
            return nullptr;
        default:
            break;
        }
        // A backslash.
        *escaped = true;
        switch (at(p + 1, end)) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            p += 2;
            break;
        case 'u':
            if (end - p < 6 || hex4(p + 2) < 0)
                return nullptr;
            p += 6;
            break;
        default:
            return nullptr;
        }
    }
}

// Returns the end of the number starting at p, or null. Inlined into both forms of the
// parse: a call per number costs the stream reader several per cent.
// A number JSON's grammar allows but a double cannot hold (1e400, 1e-400): refused, as Qt's
// reader refuses it. Only a number with an exponent or of more than 300 characters can be one.
bool outOfRange(const char* start, const char* stop)
{
    bool ok = false;
    QByteArray::fromRawData(start, qsizetype(stop - start)).toDouble(&ok);
    return !ok;
}

[[gnu::always_inline]] inline const char* scanNumber(const char* p, const char* end)
{
    const char* const start = p;
    if (*p == '-')
        ++p;
    if (at(p, end) == '0') {
        ++p;
    } else if (isDigit(at(p, end))) {
        while (isDigit(at(p, end)))
            ++p;
    } else {
        return nullptr;
    }
    if (at(p, end) == '.') {
        ++p;
        if (!isDigit(at(p, end)))
            return nullptr;
        while (isDigit(at(p, end)))
            ++p;
    }
    if (at(p, end) == 'e' || at(p, end) == 'E') {
        ++p;
        if (at(p, end) == '+' || at(p, end) == '-')
            ++p;
        if (!isDigit(at(p, end)))
            return nullptr;
        while (isDigit(at(p, end)))
            ++p;
        return outOfRange(start, p) ? nullptr : p;
    }
    return p - start > 300 && outOfRange(start, p) ? nullptr : p;
}

} // namespace

// One parse of one text, step by step in a loop instead of recursion: the document's m_open
// holds the containers being read. Each step reads on from p and says which step comes next.
// Every step is inlined into run(), so that the parser's state stays in registers.
template <bool noteCompact> class Document::Parser {
public:
    Parser(Document& document, std::string_view text, int recordDepth)
        : doc(document), base(text.data()), end(base + text.size()), recordDepth(recordDepth)
    {}

    bool run()
    {
        p = skipSpace(base, end);
        doc.m_rootBegin = offset(p);
        for (Next next = Next::Value;;) {
            switch (next) {
            case Next::Value:
                next = value();
                break;
            case Next::Key:
                next = key();
                break;
            case Next::After:
                next = after();
                break;
            case Next::End:
                return rootEnded();
            case Next::Invalid:
                return false;
            }
        }
    }

private:
    enum class Next { Value, Key, After, End, Invalid };

    // A value of any kind starts at p.
    [[gnu::always_inline]] Next value()
    {
        switch (at(p, end)) {
        case '{':
        case '[':
            return open();
        case '"':
            p = string(p);
            return p ? Next::After : Next::Invalid;
        case 't':
        case 'f':
        case 'n':
            return literal();
        default:
            return number();
        }
    }

    // An object or an array opens at p.
    [[gnu::always_inline]] Next open()
    {
        if (doc.m_open.size() >= std::size_t(maxDepth))
            return Next::Invalid;
        const bool object = *p == '{';
        const bool recorded = recording();
        const bool recordsMembers = recorded && int(doc.m_open.size()) < recordDepth;
        const std::uint32_t node =
            recorded ? add(object ? Type::Object : Type::Array, !recordsMembers, offset(p), 0)
                     : noNode;
        doc.m_open.push_back({node, object, recordsMembers});
        p = inner(p + 1);
        if (at(p, end) == (object ? '}' : ']')) {
            ++p;
            close();
            return Next::After;
        }
        return object ? Next::Key : Next::Value;
    }

    // true, false or null.
    [[gnu::always_inline]] Next literal()
    {
        const std::string_view word = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
        if (std::size_t(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
            return Next::Invalid;
        if (recording())
            add(*p == 't'   ? Type::True
                : *p == 'f' ? Type::False
                            : Type::Null,
                false, offset(p), std::uint32_t(word.size()));
        p += word.size();
        return Next::After;
    }

    [[gnu::always_inline]] Next number()
    {
        if (p >= end || (*p != '-' && !isDigit(*p)))
            return Next::Invalid;
        const char* stop = scanNumber(p, end);
        if (!stop)
            return Next::Invalid;
        if (recording())
            add(Type::Number, false, offset(p), offset(stop) - offset(p));
        p = stop;
        return Next::After;
    }

    // An object member's key and its colon.
    [[gnu::always_inline]] Next key()
    {
        if (at(p, end) != '"')
            return Next::Invalid;
        const char* afterKey = string(p);
        if (!afterKey)
            return Next::Invalid;
        p = inner(afterKey);
        if (at(p, end) != ':')
            return Next::Invalid;
        p = inner(p + 1);
        return Next::Value;
    }

    // A value has ended: the next member or element, the end of its container, or the end of
    // the root value.
    [[gnu::always_inline]] Next after()
    {
        if (doc.m_open.empty())
            return Next::End;
        const Open& open = doc.m_open.back();
        if (open.recordsMembers)
            ++doc.m_nodes[open.node].length;
        const bool object = open.object;
        p = inner(p);
        const char c = at(p, end);
        if (c == ',') {
            p = inner(p + 1);
            return object ? Next::Key : Next::Value;
        }
        if (c != (object ? '}' : ']'))
            return Next::Invalid;
        ++p;
        close();
        return Next::After;
    }

    // The root value has ended: only white space may follow it.
    bool rootEnded()
    {
        doc.m_rootEnd = offset(p);
        doc.m_compact = noteCompact && !spaced;
        p = skipSpace(p, end);
        doc.m_ok = p == end;
        return doc.m_ok;
    }

    // The string whose opening quote is at q, kept when values are; the byte after its closing
    // quote, or null when it is not valid.
    [[gnu::always_inline]] const char* string(const char* q)
    {
        bool escaped = false;
        const char* quote = scanString(q + 1, end, &escaped);
        if (!quote)
            return nullptr;
        if (recording())
            add(Type::String, escaped, offset(q + 1), offset(quote) - offset(q + 1));
        return quote + 1;
    }

    // Skips white space inside the value. Compact text never enters the loop, where white
    // space is noted: the printout is then no longer the source text.
    [[gnu::always_inline]] const char* inner(const char* q)
    {
        if constexpr (noteCompact) {
            while (q < end && static_cast<unsigned char>(*q) <= ' ' && isSpace(*q)) {
                ++q;
                spaced = true;
            }
            return q;
        } else {
            return skipSpace(q, end);
        }
    }

    std::uint32_t offset(const char* q) const { return static_cast<std::uint32_t>(q - base); }

    // Values are kept unless they sit inside a container whose members are skipped.
    bool recording() const { return doc.m_open.empty() || doc.m_open.back().recordsMembers; }

    std::uint32_t add(Type type, bool flag, std::uint32_t begin, std::uint32_t length)
    {
        const auto index = static_cast<std::uint32_t>(doc.m_nodes.size());
        doc.m_nodes.push_back({type, flag, begin, length, index + 1});
        return index;
    }

    // The innermost container has closed just before p.
    void close()
    {
        const Open open = doc.m_open.back();
        doc.m_open.pop_back();
        if (open.node == noNode)
            return;
        Node& node = doc.m_nodes[open.node];
        node.next = static_cast<std::uint32_t>(doc.m_nodes.size());
        if (!open.recordsMembers)
            node.length = offset(p) - node.begin;
    }

    Document& doc;
    const char* const base;
    const char* const end;
    const int recordDepth;
    const char* p = nullptr;
    bool spaced = false;
};

bool Document::parse(std::string_view text, int recordDepth, bool noteCompact)
{
    m_ok = false;
    m_nodes.clear();
    m_open.clear();
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
    m_text = text;
    m_compact = false;
    return noteCompact ? Parser<true>(*this, text, recordDepth).run()
                       : Parser<false>(*this, text, recordDepth).run();
}

inline bool Document::Value::keyEquals(std::uint32_t keyIndex, std::string_view key) const
{
    const Node& node = m_doc->m_nodes[keyIndex];
    if (node.length != key.size() && !node.flag)
        return false;
    const char* raw = m_doc->m_text.data() + node.begin;
    if (!node.flag) {
        // Keys are short: a plain loop beats a call to memcmp.
        for (std::size_t i = 0; i < key.size(); ++i)
            if (raw[i] != key[i])
                return false;
        return true;
    }
    return decodeString(std::string_view(raw, node.length), true) == util::fromUtf8Exact(key);
}

Document::Value Document::Value::member(std::string_view key) const
{
    Value found;
    members(&key, &found, 1);
    return found;
}

void Document::Value::members(const std::string_view* keys, Value* found, std::size_t count) const
{
    for (std::size_t j = 0; j < count; ++j)
        found[j] = Value();
    if (!isObject() || m_doc->m_nodes[m_index].flag)
        return;
    const Node* nodes = m_doc->m_nodes.data();
    const std::uint32_t members = nodes[m_index].length;
    std::uint32_t k = m_index + 1;
    for (std::uint32_t i = 0; i < members; ++i) {
        const std::uint32_t valueIndex = k + 1;
        for (std::size_t j = 0; j < count; ++j)
            if (keyEquals(k, keys[j]))
                found[j] = Value(m_doc, valueIndex);
        k = nodes[valueIndex].next;
    }
}

Document::Value Document::Value::at(std::size_t index) const
{
    if (!isArray() || m_doc->m_nodes[m_index].flag)
        return {};
    const auto& nodes = m_doc->m_nodes;
    if (index >= nodes[m_index].length)
        return {};
    std::uint32_t k = m_index + 1;
    for (std::size_t i = 0; i < index; ++i)
        k = nodes[k].next;
    return Value(m_doc, k);
}

QString Document::Value::toString() const
{
    if (!isString())
        return {};
    const Node& node = m_doc->m_nodes[m_index];
    return decodeString(m_doc->m_text.substr(node.begin, node.length), node.flag);
}

void Document::Value::appendString(std::string& out) const
{
    if (!isString())
        return;
    const Node& node = m_doc->m_nodes[m_index];
    appendDecodedString(out, m_doc->m_text.substr(node.begin, node.length), node.flag);
}

void Document::Value::print(std::string& out) const
{
    const auto& nodes = m_doc->m_nodes;
    const Node& node = nodes[m_index];
    switch (node.type) {
    case Type::Null:
        out += "null";
        return;
    case Type::False:
        out += "false";
        return;
    case Type::True:
        out += "true";
        return;
    case Type::Number:
        out += m_doc->m_text.substr(node.begin, node.length);
        return;
    case Type::String:
        out += '"';
        out += m_doc->m_text.substr(node.begin, node.length);
        out += '"';
        return;
    case Type::Array:
    case Type::Object: {
        if (node.flag) {
            out += m_doc->m_text.substr(node.begin, node.length);
            return;
        }
        const bool object = node.type == Type::Object;
        out += object ? '{' : '[';
        std::uint32_t k = m_index + 1;
        for (std::uint32_t i = 0; i < node.length; ++i) {
            if (i)
                out += ',';
            if (object) {
                Value(m_doc, k).print(out);
                out += ':';
                ++k;
            }
            Value(m_doc, k).print(out);
            k = nodes[k].next;
        }
        out += object ? '}' : ']';
        return;
    }
    }
}

std::string_view Document::Value::text() const
{
    if (!isValid())
        return {};
    const Node& node = m_doc->m_nodes[m_index];
    switch (node.type) {
    case Type::String:
        return m_doc->m_text.substr(node.begin - 1, node.length + 2);
    case Type::Array:
    case Type::Object:
        return node.flag ? m_doc->m_text.substr(node.begin, node.length) : std::string_view();
    default:
        return m_doc->m_text.substr(node.begin, node.length);
    }
}

QString Document::Value::printout() const
{
    if (!isValid())
        return {};
    std::string out;
    appendPrintout(out);
    return util::fromUtf8Exact(out);
}

std::string_view Document::Value::compactText() const
{
    // Compact text prints as it stands.
    if (isValid() && m_index == 0 && m_doc->m_compact)
        return m_doc->m_text.substr(m_doc->m_rootBegin, m_doc->m_rootEnd - m_doc->m_rootBegin);
    return {};
}

std::string_view Document::Value::unescapedString() const
{
    if (!isString() || m_doc->m_nodes[m_index].flag)
        return {};
    const Node& node = m_doc->m_nodes[m_index];
    return m_doc->m_text.substr(node.begin, node.length);
}

void Document::Value::appendPrintout(std::string& out) const
{
    if (!isValid())
        return;
    if (const std::string_view compact = compactText(); !compact.empty()) {
        out += compact;
        return;
    }
    print(out);
}

QString decodeString(std::string_view raw, bool escaped)
{
    if (!escaped)
        return util::fromUtf8Exact(raw);
    std::string utf8;
    utf8.reserve(raw.size());
    appendDecodedString(utf8, raw, true);
    return util::fromUtf8Exact(utf8);
}

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

void appendDecodedString(std::string& out, std::string_view raw, bool escaped)
{
    if (!escaped) {
        out += raw;
        return;
    }
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n) {
        const std::size_t slash = raw.find('\\', i);
        const std::size_t end = slash == std::string_view::npos ? n : slash;
        out.append(raw.data() + i, end - i);
        if (end >= n)
            break;
        // Validated by the parser: a full escape follows.
        const char e = raw[end + 1];
        i = end + 2;
        switch (e) {
        case 'b':
            out += '\x08';
            break;
        case 'f':
            out += '\x0C';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const int unit = hex4(raw.data() + i);
            i += 4;
            if (QChar::isHighSurrogate(char16_t(unit))) {
                if (i + 6 <= n && raw[i] == '\\' && raw[i + 1] == 'u') {
                    const int low = hex4(raw.data() + i + 2);
                    if (low >= 0 && QChar::isLowSurrogate(char16_t(low))) {
                        appendUtf8(out, QChar::surrogateToUcs4(char16_t(unit), char16_t(low)));
                        i += 6;
                        break;
                    }
                }
                appendUtf8(out, QChar::ReplacementCharacter);
            } else if (QChar::isLowSurrogate(char16_t(unit))) {
                appendUtf8(out, QChar::ReplacementCharacter);
            } else {
                appendUtf8(out, char32_t(unit));
            }
            break;
        }
        default:
            out += e;
            break; // " \ /
        }
    }
}

} // namespace rewrite::json
