// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rewrite::json {

enum class Type : std::uint8_t { Null, False, True, Number, String, Array, Object };

// A strict RFC 8259 reader for the payloads of a reply stream. It validates the whole text
// and keeps a flat list of nodes pointing into it, so a data line costs one pass and no
// allocation once the list has grown; strings are decoded only when asked for.
class Document {
public:
    // Deeper nesting is refused as invalid rather than risking the stack.
    static constexpr int maxDepth = 512;

    // True when text is exactly one JSON value, with optional white space around it. The
    // text must outlive every use of the document.
    bool parse(std::string_view text);

    class Value {
    public:
        bool isValid() const { return m_doc != nullptr; }
        Type type() const;
        bool isObject() const { return isValid() && type() == Type::Object; }
        bool isArray() const { return isValid() && type() == Type::Array; }
        bool isString() const { return isValid() && type() == Type::String; }
        // Object member by key; the last one wins when a key repeats. Invalid when absent or
        // when this is not an object.
        Value member(std::string_view key) const;
        // Array element; invalid when out of range or when this is not an array.
        Value at(std::size_t index) const;
        // The decoded text of a string value (empty for anything else). Escaped lone
        // surrogates become U+FFFD.
        QString toString() const;
        // Compact JSON text of this value, members in their original order.
        QString printout() const;

    private:
        friend class Document;
        Value(const Document* doc, std::uint32_t index) : m_doc(doc), m_index(index) {}
        Value() = default;
        void print(std::string& out) const;
        bool keyEquals(std::uint32_t keyIndex, std::string_view key) const;
        const Document* m_doc = nullptr;
        std::uint32_t m_index = 0;
    };

    // The parsed value; invalid unless the last parse succeeded.
    Value root() const { return m_ok ? Value(this, 0) : Value(); }

private:
    struct Node {
        Type type;
        bool escaped;         // strings: holds backslash escapes
        std::uint32_t begin;  // strings: first byte after the opening quote; numbers: first byte
        std::uint32_t length; // strings, numbers: bytes of source text; containers: child count
        std::uint32_t next;   // index of the node that follows this whole subtree
    };

    bool parseValue(int depth);
    bool parseString();
    bool parseNumber();
    bool parseLiteral(std::string_view word, Type type);
    void skipSpace();

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::vector<Node> m_nodes;
    bool m_ok = false;
};

// Decodes the body of a JSON string literal (the bytes between the quotes, already validated).
QString decodeString(std::string_view raw, bool escaped);

} // namespace rewrite::json
