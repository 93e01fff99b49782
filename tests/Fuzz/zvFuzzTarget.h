#pragma once

// Fuzz entries over the kit's readers of outside bytes. Every entry takes any
// bytes and must neither crash, hang nor read outside what it was given; a
// wrong answer that the entry can check for itself aborts. libFuzzer drives
// the entries in clang builds; the replay test and the seed program use the
// same entries with any compiler.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;
class zvResource;

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zvFuzz
{
    typedef std::vector<std::uint8_t> Bytes;

    struct Target
    {
        const char* m_name;
        /// Runs one input; the kit's memory system, router and error handler are installed.
        void (*m_run)(const std::uint8_t* data, std::size_t size);
        /// Appends seed inputs made with the kit's own builders.
        void (*m_seeds)(std::vector<Bytes>& out);
    };

    /// Every target, in a fixed order.
    const std::vector<const Target*>& targets();

    /// length bytes of a linear congruential sequence from state: the seeds' unstructured inputs.
    inline Bytes pseudoRandomBytes(std::uint32_t state, int length)
    {
        Bytes b;
        b.reserve(std::size_t(length));
        for (int i = 0; i < length; ++i)
        {
            state = state * 1664525u + 1013904223u;
            b.push_back(std::uint8_t(state >> 24));
        }
        return b;
    }
    const Target* findTarget(const char* name);

    /// Installs a memory system, a router for the calling thread and an error
    /// handler that drops every message, as a fuzzing process needs them.
    void installKitEnvironment();

    /// Reads an input from the front; past its end every read answers 0.
    class Input
    {
    public:
        Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

        bool empty() const { return m_pos >= m_size; }
        std::size_t left() const { return m_size - m_pos; }
        zvUint8 u8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
        zvUint16 u16() { return zvUint16(u8() | (u8() << 8)); }
        zvUint32 u32() { return zvUint32(u16()) | (zvUint32(u16()) << 16); }
        /// A value in [0, n) for n > 0.
        int below(int n) { return int(u16() % zvUint32(n)); }
        float f32()
        {
            const zvUint32 u = u32();
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        /// The next n bytes (fewer at the end).
        const std::uint8_t* take(std::size_t n, std::size_t& got)
        {
            got = n < left() ? n : left();
            const std::uint8_t* p = m_data + m_pos;
            m_pos += got;
            return p;
        }
        const std::uint8_t* rest(std::size_t& got) { return take(left(), got); }

    private:
        const std::uint8_t* m_data;
        std::size_t m_size;
        std::size_t m_pos = 0;
    };

    /// Appends little-endian values to a seed.
    class SeedWriter
    {
    public:
        SeedWriter& u8(zvUint8 v)
        {
            m_bytes.push_back(v);
            return *this;
        }
        SeedWriter& u16(zvUint16 v) { return u8(zvUint8(v)).u8(zvUint8(v >> 8)); }
        SeedWriter& u32(zvUint32 v) { return u16(zvUint16(v)).u16(zvUint16(v >> 16)); }
        SeedWriter& bytes(const void* p, std::size_t n)
        {
            const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
            m_bytes.insert(m_bytes.end(), b, b + n);
            return *this;
        }
        Bytes m_bytes;
    };

    /// A check an entry can make of its own answers; failing it is a finding.
    void require(bool ok, const char* what);

    /// Appends the object saved as a binary tagfile, an XML tagfile and a packfile, each that is not empty.
    void saveInEveryFormat(const void* object, const zvClass& klass, std::vector<Bytes>& out);
    /// Hands a loaded resource's contents (null when it has none of its type) to ask, then lets the resource go.
    void askAndRelease(zvResource* resource, void (*ask)(const char* typeName, const void* contents));
} // namespace zvFuzz

/// Defines the target object of one entry file.
#define ZV_FUZZ_TARGET(NAME, RUN, SEEDS)                                                                               \
    extern const zvFuzz::Target zvFuzzTarget_##NAME;                                                                   \
    const zvFuzz::Target zvFuzzTarget_##NAME = {#NAME, RUN, SEEDS}
