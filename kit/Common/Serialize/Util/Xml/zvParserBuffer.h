#pragma once

// A growing character window over a stream reader, read ahead in chunks of at
// least 256 bytes. The buffered text is always zero-terminated, so scanners
// stop at the 0 and ask for more only there. Lexemes are kept as offsets from
// the first byte still needed, which survive the storage moving; consumed text
// is discarded only once more than 1 KiB of it lies before the lexeme, so the
// move costs at most one copy per KiB read.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/SubString/zvSubString.h>
#include <Common/Base/System/Error/zvError.h>

class zvStreamReader;

class zvParserBuffer : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvParserBuffer)

    /// Takes a reference on reader.
    explicit zvParserBuffer(zvStreamReader* reader);
    ~zvParserBuffer() override;
    zvParserBuffer(const zvParserBuffer&) = delete;
    zvParserBuffer& operator=(const zvParserBuffer&) = delete;

    /// Appends up to max(n, 256) bytes from the stream; the count read, 0 at its end.
    /// A refused block ends the input for good, so no later read resumes past a gap.
    int fill(int n);
    /// The window was cut short by a refused block rather than by the stream's end.
    ZV_FORCE_INLINE bool isOutOfMemory() const { return m_outOfMemory; }

    /// The byte at the cursor, advancing; 0 at the end of the input.
    ZV_FORCE_INLINE char nextChar()
    {
        if (ZV_UNLIKELY(m_pos == m_buffer.end()))
        {
            fill(256);
            if (m_pos == m_buffer.end())
            {
                return 0;
            }
        }
        return *m_pos++;
    }

    /// The byte at the cursor without advancing, refilling once at the buffered end.
    ZV_FORCE_INLINE char currentChar()
    {
        if (ZV_UNLIKELY(m_pos == m_buffer.end()))
        {
            fill(256);
        }
        return *m_pos;
    }

    /// Whether the n bytes at the cursor are text (read as needed); the cursor stays.
    bool matches(const char* text, int n);
    bool matches(const char* text);
    /// matches, then steps over the text when it did.
    bool consume(const char* text);
    /// Moves the cursor by n, which must not pass the buffered end.
    void advance(int n);
    /// The bytes buffered after the cursor, reading until n are or the input ends.
    int ensureAvailable(int n);
    /// One byte back, never before the lexeme start.
    void unread();
    /// Cursor = lexeme start + pos.
    void setLexemePosition(int pos);
    /// The next lexeme begins at the cursor.
    ZV_FORCE_INLINE void commitLexeme() { m_lexemeStart = int(m_pos - m_buffer.begin()); }
    /// Everything before the lexeme may go; compacts when more than 1 KiB has.
    ZV_FORCE_INLINE void releaseConsumed()
    {
        ZV_ASSERT(0x323A2A54, m_lexemeStart >= m_bufferStart, "m_lexemeStart >= m_bufferStart");
        m_bufferStart = m_lexemeStart;
        if (m_bufferStart > 1024)
        {
            compact();
        }
    }
    /// [startIndex, endIndex) as offsets from the first byte still needed.
    ZV_FORCE_INLINE zvSubString getSubString(int startIndex, int endIndex) const
    {
        const char* base = m_buffer.begin() + m_bufferStart;
        ZV_ASSERT(0x324234A2, startIndex >= 0 && endIndex >= startIndex, "startIndex >= 0 && endIndex >= startIndex");
        ZV_ASSERT(0xDFA0B0AA, base + endIndex <= m_buffer.end(), "base + endIndex <= m_buffer.end()");
        zvSubString s;
        if (startIndex < 0 || endIndex < startIndex || base + endIndex > m_buffer.end())
        {
            return s;
        }
        s.m_start = base + startIndex;
        s.m_end = base + endIndex;
        return s;
    }

    /// Offsets from the first byte still needed, as lexemes are kept.
    ZV_FORCE_INLINE int getLexemeOffset() const { return m_lexemeStart - m_bufferStart; }
    ZV_FORCE_INLINE int getCursorOffset() const { return int(m_pos - m_buffer.begin()) - m_bufferStart; }
    /// The bytes buffered after the cursor.
    ZV_FORCE_INLINE int getPostSize() const { return int(m_buffer.end() - m_pos); }

    ZV_FORCE_INLINE int getBufferStart() const { return m_bufferStart; }
    ZV_FORCE_INLINE int getLexemeStart() const { return m_lexemeStart; }
    ZV_FORCE_INLINE int getCursorIndex() const { return int(m_pos - m_buffer.begin()); }
    ZV_FORCE_INLINE const zvArray<char>& getBuffer() const { return m_buffer; }
    ZV_FORCE_INLINE char* getCursor() { return m_pos; }
    ZV_FORCE_INLINE void setCursor(char* p) { m_pos = p; }
    ZV_FORCE_INLINE char* getBufferEnd() { return m_buffer.end(); }

    static ZV_FORCE_INLINE bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static ZV_FORCE_INLINE bool isHexDigit(char c)
    {
        return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    }
    static ZV_FORCE_INLINE bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static ZV_FORCE_INLINE bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    /// The value of the digits from s to e as the C library reads an integer
    /// with automatic base: "0x" or "0X" and a hexadecimal digit make it
    /// hexadecimal, another leading zero octal, anything else decimal; the
    /// digits are read up to the first that the base does not have. False,
    /// and valueOut untouched, when the value needs more than 64 bits.
    static bool readAutomaticBase(const char* s, const char* e, zvUint64& valueOut);

private:
    friend struct zvSerializeTrackerLayouts;
    /// Moves the bytes from m_bufferStart on down to index 0.
    void compact();

    /// Index of the first byte still needed; bytes before it may be discarded.
    int m_bufferStart;
    /// Index where the current lexeme begins.
    int m_lexemeStart;
    bool m_outOfMemory;
    /// Read cursor into m_buffer.
    char* m_pos;
    /// The bytes read and not discarded, with a 0 stored after the last one.
    zvArray<char> m_buffer;
    zvStreamReader* m_reader;
};
