// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>
#include <string>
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
    // text must outlive every use of the document. The whole text is always validated;
    // recordDepth limits what is kept: the members of containers nested deeper than that are
    // skipped (such a container reads as empty, its text() gives it whole), which keeps a
    // large document from costing a node per value.
    // noteCompact: find out whether the text is compact, for compactText().
    bool parse(std::string_view text, int recordDepth = maxDepth, bool noteCompact = false);

    class Value {
    public:
        Value() = default; // invalid
        bool isValid() const { return m_doc != nullptr; }
        Type type() const; // of a valid value
        bool isObject() const { return isValid() && type() == Type::Object; }
        bool isArray() const { return isValid() && type() == Type::Array; }
        bool isString() const { return isValid() && type() == Type::String; }
        // Object member by key; the last one wins when a key repeats. Invalid when absent or
        // when this is not an object.
        Value member(std::string_view key) const;
        // Several members in one pass: found[i] is the member keys[i], as member() gives it.
        void members(const std::string_view* keys, Value* found, std::size_t count) const;
        // Array element; invalid when out of range or when this is not an array.
        Value at(std::size_t index) const;
        // The decoded text of a string value (empty for anything else). Escaped lone
        // surrogates become U+FFFD.
        QString toString() const;
        // The same text appended to out as UTF-8 (the bytes toString().toUtf8() gives).
        void appendString(std::string& out) const;
        // Compact JSON text of this value, members in their original order (a container whose
        // members were skipped prints as it stands in the source).
        QString printout() const;
        // The same text appended to out as UTF-8.
        void appendPrintout(std::string& out) const;
        // The source text of a scalar, or of a container whose members were skipped.
        std::string_view text() const;
        // The source text when it is exactly what appendPrintout() gives, else empty (always
        // empty unless the parse noted compactness).
        std::string_view compactText() const;
        // The UTF-8 of a string value when it has no escapes (then it is its source text),
        // else empty.
        std::string_view unescapedString() const;

    private:
        friend class Document;
        Value(const Document* doc, std::uint32_t index) : m_doc(doc), m_index(index) {}
        void print(std::string& out) const;
        bool keyEquals(std::uint32_t keyIndex, std::string_view key) const;
        const Document* m_doc = nullptr;
        std::uint32_t m_index = 0;
    };

    // The parsed value; invalid unless the last parse succeeded.
    Value root() const { return m_ok ? Value(this, 0) : Value(); }

private:
    template <bool noteCompact> class Parser;

    struct Node {
        Type type;
        // Strings: holds backslash escapes. Containers: members skipped, length is then the
        // byte length of the container's text.
        bool flag;
        std::uint32_t begin;  // strings: first byte after the opening quote; others: first byte
        std::uint32_t length; // scalars: bytes of source text; containers: member count
        std::uint32_t next;   // index of the node that follows this whole subtree
    };
    struct Open {
        std::uint32_t node; // its node, or noNode when not recorded
        bool object;
        bool recordsMembers;
    };
    static constexpr std::uint32_t noNode = 0xFFFFFFFFu;

    std::string_view m_text;
    std::vector<Node> m_nodes;
    std::vector<Open> m_open; // containers being read, innermost last
    bool m_ok = false;
    bool m_compact = false; // no white space inside the root value
    std::uint32_t m_rootBegin = 0;
    std::uint32_t m_rootEnd = 0;
};

inline Type Document::Value::type() const
{
    return m_doc->m_nodes[m_index].type;
}

// Decodes the body of a JSON string literal (the bytes between the quotes, already validated).
QString decodeString(std::string_view raw, bool escaped);
// The same, appended to out as UTF-8.
void appendDecodedString(std::string& out, std::string_view raw, bool escaped);

} // namespace rewrite::json
