// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "rewrite/Json.h"

#include <array>
#include <limits>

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

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

void Document::skipSpace()
{
    const std::size_t n = m_text.size();
    while (m_pos < n) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++m_pos;
    }
}

bool Document::parse(std::string_view text)
{
    m_ok = false;
    m_nodes.clear();
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
    m_text = text;
    m_pos = 0;
    if (!parseValue(0))
        return false;
    skipSpace();
    m_ok = m_pos == m_text.size();
    return m_ok;
}

bool Document::parseValue(int depth)
{
    skipSpace();
    if (m_pos >= m_text.size())
        return false;
    const char c = m_text[m_pos];
    if (c == '{' || c == '[') {
        if (depth >= maxDepth)
            return false;
        const bool object = c == '{';
        const char close = object ? '}' : ']';
        const auto index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.push_back({object ? Type::Object : Type::Array, false,
                           static_cast<std::uint32_t>(m_pos), 0, 0});
        ++m_pos;
        skipSpace();
        std::uint32_t count = 0;
        if (m_pos < m_text.size() && m_text[m_pos] == close) {
            ++m_pos;
        } else {
            for (;;) {
                if (object) {
                    skipSpace();
                    if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !parseString())
                        return false;
                    skipSpace();
                    if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                        return false;
                    ++m_pos;
                }
                if (!parseValue(depth + 1))
                    return false;
                ++count;
                skipSpace();
                if (m_pos >= m_text.size())
                    return false;
                const char sep = m_text[m_pos++];
                if (sep == close)
                    break;
                if (sep != ',')
                    return false;
            }
        }
        m_nodes[index].length = count;
        m_nodes[index].next = static_cast<std::uint32_t>(m_nodes.size());
        return true;
    }
    if (c == '"')
        return parseString();
    if (c == '-' || isDigit(c))
        return parseNumber();
    if (c == 't')
        return parseLiteral("true", Type::True);
    if (c == 'f')
        return parseLiteral("false", Type::False);
    if (c == 'n')
        return parseLiteral("null", Type::Null);
    return false;
}

bool Document::parseString()
{
    // At the opening quote.
    const std::size_t begin = ++m_pos;
    const std::size_t n = m_text.size();
    const char* s = m_text.data();
    bool escaped = false;
    for (;;) {
        while (m_pos < n && stringClass[static_cast<unsigned char>(s[m_pos])] == 0)
            ++m_pos;
        if (m_pos >= n)
            return false;
        const std::uint8_t kind = stringClass[static_cast<unsigned char>(s[m_pos])];
        if (kind == 1)
            break;
        if (kind == 3)
            return false;
        // Backslash.
        escaped = true;
        if (m_pos + 1 >= n)
            return false;
        const char e = s[m_pos + 1];
        switch (e) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            m_pos += 2;
            break;
        case 'u':
            if (m_pos + 6 > n || hex4(s + m_pos + 2) < 0)
                return false;
            m_pos += 6;
            break;
        default:
            return false;
        }
    }
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back({Type::String, escaped, static_cast<std::uint32_t>(begin),
                       static_cast<std::uint32_t>(m_pos - begin), index + 1});
    ++m_pos; // closing quote
    return true;
}

bool Document::parseNumber()
{
    const std::size_t begin = m_pos;
    const std::size_t n = m_text.size();
    const char* s = m_text.data();
    if (s[m_pos] == '-')
        ++m_pos;
    if (m_pos >= n)
        return false;
    if (s[m_pos] == '0') {
        ++m_pos;
    } else if (isDigit(s[m_pos])) {
        while (m_pos < n && isDigit(s[m_pos]))
            ++m_pos;
    } else {
        return false;
    }
    if (m_pos < n && s[m_pos] == '.') {
        ++m_pos;
        if (m_pos >= n || !isDigit(s[m_pos]))
            return false;
        while (m_pos < n && isDigit(s[m_pos]))
            ++m_pos;
    }
    if (m_pos < n && (s[m_pos] == 'e' || s[m_pos] == 'E')) {
        ++m_pos;
        if (m_pos < n && (s[m_pos] == '+' || s[m_pos] == '-'))
            ++m_pos;
        if (m_pos >= n || !isDigit(s[m_pos]))
            return false;
        while (m_pos < n && isDigit(s[m_pos]))
            ++m_pos;
    }
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back({Type::Number, false, static_cast<std::uint32_t>(begin),
                       static_cast<std::uint32_t>(m_pos - begin), index + 1});
    return true;
}

bool Document::parseLiteral(std::string_view word, Type type)
{
    if (m_text.substr(m_pos, word.size()) != word)
        return false;
    const auto index = static_cast<std::uint32_t>(m_nodes.size());
    m_nodes.push_back({type, false, static_cast<std::uint32_t>(m_pos),
                       static_cast<std::uint32_t>(word.size()), index + 1});
    m_pos += word.size();
    return true;
}

Type Document::Value::type() const { return m_doc->m_nodes[m_index].type; }

bool Document::Value::keyEquals(std::uint32_t keyIndex, std::string_view key) const
{
    const Node& node = m_doc->m_nodes[keyIndex];
    const std::string_view raw = m_doc->m_text.substr(node.begin, node.length);
    if (!node.escaped)
        return raw == key;
    return decodeString(raw, true) == QString::fromUtf8(key.data(), qsizetype(key.size()));
}

Document::Value Document::Value::member(std::string_view key) const
{
    if (!isObject())
        return {};
    const auto& nodes = m_doc->m_nodes;
    const std::uint32_t count = nodes[m_index].length;
    std::uint32_t k = m_index + 1;
    Value found;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t valueIndex = k + 1;
        if (keyEquals(k, key))
            found = Value(m_doc, valueIndex);
        k = nodes[valueIndex].next;
    }
    return found;
}

Document::Value Document::Value::at(std::size_t index) const
{
    if (!isArray())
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
    return decodeString(m_doc->m_text.substr(node.begin, node.length), node.escaped);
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

QString Document::Value::printout() const
{
    if (!isValid())
        return {};
    std::string out;
    print(out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString decodeString(std::string_view raw, bool escaped)
{
    if (!escaped)
        return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    QString out;
    out.reserve(qsizetype(raw.size()));
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n) {
        const std::size_t slash = raw.find('\\', i);
        const std::size_t end = slash == std::string_view::npos ? n : slash;
        if (end > i)
            out += QString::fromUtf8(raw.data() + i, qsizetype(end - i));
        if (end >= n)
            break;
        // Validated by the parser: a full escape follows.
        const char e = raw[end + 1];
        i = end + 2;
        switch (e) {
        case 'b': out += QChar(0x08); break;
        case 'f': out += QChar(0x0C); break;
        case 'n': out += QChar(0x0A); break;
        case 'r': out += QChar(0x0D); break;
        case 't': out += QChar(0x09); break;
        case 'u': {
            const int unit = hex4(raw.data() + i);
            i += 4;
            if (QChar::isHighSurrogate(char16_t(unit))) {
                if (i + 6 <= n && raw[i] == '\\' && raw[i + 1] == 'u') {
                    const int low = hex4(raw.data() + i + 2);
                    if (low >= 0 && QChar::isLowSurrogate(char16_t(low))) {
                        out += QChar(char16_t(unit));
                        out += QChar(char16_t(low));
                        i += 6;
                        break;
                    }
                }
                out += QChar(QChar::ReplacementCharacter);
            } else if (QChar::isLowSurrogate(char16_t(unit))) {
                out += QChar(QChar::ReplacementCharacter);
            } else {
                out += QChar(char16_t(unit));
            }
            break;
        }
        default: out += QLatin1Char(e); break; // " \ /
        }
    }
    return out;
}

} // namespace rewrite::json
