// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rewrite/Json.h"
#include "rewrite/SecretScrubber.h"

#include <QString>
#include <string>
#include <string_view>

namespace rewrite {

// Repairs UTF-8 across chunk boundaries: complete characters pass through, a character cut
// by a boundary waits for the next chunk, and bytes that can never form a character become
// U+FFFD (one per maximal invalid subsequence, as WHATWG decoders do). The output therefore
// does not depend on where the chunks were cut.
class Utf8Repair {
public:
    // Appends the repaired text of the bytes to out (anything with append(const char*, size)).
    template <class Out> void feed(const char* bytes, std::size_t size, Out& out);

private:
    unsigned char m_pending[4] = {};
    int m_needed = 0; // continuation bytes the pending character needs
    int m_seen = 0;   // continuation bytes it has
    unsigned char m_lower = 0x80;
    unsigned char m_upper = 0xBF;
};

// Bytes on malloc/realloc: a body that never ends a line grows in place (the allocator remaps
// large blocks) instead of being copied at every doubling as a std::string would be.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    const char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    operator std::string_view() const { return {m_data, m_size}; }
    void append(const char* bytes, std::size_t size);
    void erasePrefix(std::size_t count);

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Turns the bytes of a rewrite reply (a server-sent event stream of chat-completion deltas,
// or one JSON error object) into tokens and errors. It knows nothing of the network or of
// threads: the delegate feeds it on the transfer's thread, the fuzz target and the benchmark
// feed it directly.
class StreamParser {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void token(const QString& text) = 0;
        // An error object in a data line.
        virtual void streamError(const QString& type, const QString& message) = 0;
        // The body so far is one JSON object carrying an error.
        virtual void wholeBodyError(const QString& type, const QString& message) = 0;
    };

    enum class Logging { On, Off }; // Off only for measuring the parser alone

    explicit StreamParser(Sink& sink, Logging logging = Logging::On);

    // Log lines hide this text wherever it shows up (the API token).
    void setSecret(const QString& secret) { m_scrub = SecretScrubber(secret); }
    void setScrubber(const SecretScrubber& scrub) { m_scrub = scrub; }

    // One received chunk of body bytes.
    void feed(const char* data, std::size_t size);
    void feed(std::string_view bytes) { feed(bytes.data(), bytes.size()); }

private:
    enum class Body { Start, InObject, Closed, Dead };

    bool checkWholeBodyError();
    void advanceBodyScan();
    void resetBodyScan();
    void splitLines();
    void processLine(std::string_view line);
    // The log line built in m_line (or given), scrubbed.
    void logLine();
    void log(const QString& line);

    Sink& m_sink;
    const bool m_logging;
    SecretScrubber m_scrub;
    // Log lines are built and scrubbed here, as UTF-8, reused from line to line.
    std::string m_line;
    std::string m_scrubbed;
    Utf8Repair m_utf8;
    ByteBuffer m_buffer;
    std::size_t m_lfFreeUntil = 0; // m_buffer[0, m_lfFreeUntil) holds no line feed

    // Whether the buffer could be one JSON error object, kept up to date chunk by chunk so
    // that a large body is scanned once instead of on every chunk.
    bool m_dataSeen = false;       // "data: " occurs in the buffer
    std::size_t m_dataScanned = 0; // bytes already searched for it
    Body m_body = Body::Start;
    std::size_t m_bodyScanned = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    std::size_t m_closeEnd = 0; // just past the brace that closed the top-level object
    bool m_verdictKnown = false;
    bool m_verdictIsError = false;
    QString m_errorType;
    QString m_errorMessage;

    json::Document m_doc;
    json::Document m_errorDoc;
};

// Appends the first 100 characters of a chunk for its log line, computed from its start only.
void appendChunkExcerpt(std::string& out, std::string_view text);

} // namespace rewrite
