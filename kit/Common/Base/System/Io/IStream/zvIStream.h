#pragma once

// Whitespace-separated text input over one stream reader: booleans,
// integers in decimal, octal or hexadecimal, reals (with '.' or ',' as the
// decimal separator, converted in the "C" locale), words and lines. Parsing
// peeks and then skips exactly what it used, so the reader must support peek.
//
// Parsing reports no errors: a missing token gives 0, -1.0 or false, and an
// exhausted reader is driven into its end state so that isOk turns false.

#include <Common/Base/Object/zvReferencedObject.h>

#include <type_traits>

class zvStreamReader;
class zvMemoryTrack;
class zvStringBuf;
class zvStringPtr;

class zvIstream : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvIstream)

    /// Takes a reference on reader.
    explicit zvIstream(zvStreamReader* reader);
    /// Opens the file buffered through the file system; not ok when it cannot.
    explicit zvIstream(const char* filename);
    /// Reads the block in place; it must outlive the stream.
    zvIstream(const void* mem, int size);
    /// Reads the track (borrowed) without releasing read sectors.
    explicit zvIstream(zvMemoryTrack* track);
    ~zvIstream() override;
    zvIstream(const zvIstream&) = delete;
    zvIstream& operator=(const zvIstream&) = delete;

    bool isOk() const;
    int read(void* buf, int nbytes);
    void setStreamReader(zvStreamReader* reader);
    ZV_FORCE_INLINE zvStreamReader* getStreamReader() const { return m_reader; }

    /// One raw byte, no whitespace skipping.
    zvIstream& operator>>(char& c);
    zvIstream& operator>>(bool& b);
    zvIstream& operator>>(zvInt16& v);
    zvIstream& operator>>(zvUint16& v);
    zvIstream& operator>>(zvInt32& v);
    zvIstream& operator>>(zvUint32& v);
    zvIstream& operator>>(zvInt64& v);
    zvIstream& operator>>(zvUint64& v);
    zvIstream& operator>>(float& v);
    zvIstream& operator>>(double& v);
    /// One word: the characters up to the next whitespace.
    zvIstream& operator>>(zvStringBuf& s);
    zvIstream& operator>>(zvStringPtr& s);

    /// The 64-bit integer types that are not zvInt64 / zvUint64 (long long here).
    template <typename T>
    requires(std::is_integral_v<T> && sizeof(T) == 8 && !std::is_same_v<T, zvInt64> &&
             !std::is_same_v<T, zvUint64>) zvIstream&
    operator>>(T& v)
    {
        zvUint64 u;
        *this >> u;
        v = T(u);
        return *this;
    }

    /// Reads one line (leading whitespace and empty lines dropped) into buf
    /// of maxlen bytes; the delimiter is consumed. Returns its length, or -1
    /// with an empty buf when the line does not fit.
    int getline(char* buf, int maxlen, char delim = '\n');

private:
    void skipWhitespace();
    /// The magnitude and sign of the next integer.
    zvUint64 readInteger(bool& negative);
    double readReal();
    /// Peeks, treating readers that cannot peek as empty.
    int peek(void* buf, int nbytes);
    void skip(int nbytes);

    zvStreamReader* m_reader;
};

static_assert(sizeof(zvIstream) == 24, "zvIstream layout (64-bit)");
