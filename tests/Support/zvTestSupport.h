#pragma once

// Shared test fixture: every test program runs with the default memory
// system (checking mode), a router on the main thread, a recording
// zvDefaultError and flush-to-zero.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class zvDefaultMemorySystem;

namespace zvTest
{
    /// The memory system installed for the whole test program.
    zvDefaultMemorySystem& memorySystem();

    /// Records the lines the error handler reports while it lives.
    /// Construction clears the record; captures do not nest.
    class MessageCapture
    {
    public:
        MessageCapture();
        ~MessageCapture();

        std::vector<std::string> lines() const;
        /// All recorded lines joined.
        std::string text() const;
        bool contains(std::string_view needle) const;
        int count(std::string_view needle) const;
        /// True when a line carries the bracketed identifier "[0x%08X]".
        bool hasId(zvUint32 id) const;
        int countId(zvUint32 id) const;
        void clear();
    };

    /// Gives the calling (non-main) thread a router from the test memory
    /// system for its lifetime.
    class ScopedThreadRouter
    {
    public:
        explicit ScopedThreadRouter(const char* name = "test");
        ~ScopedThreadRouter();
        ScopedThreadRouter(const ScopedThreadRouter&) = delete;
        ScopedThreadRouter& operator=(const ScopedThreadRouter&) = delete;

    private:
        alignas(16) unsigned char m_storage[sizeof(zvMemoryRouter)];
    };

    /// Zero-filled, 16-byte aligned scratch of a run-time size, as a loader
    /// hands an object's memory to a finish hook.
    class ZeroedBlock
    {
    public:
        explicit ZeroedBlock(std::size_t size) : m_raw(size + 16, 0) {}
        void* get()
        {
            return m_raw.data() + (16 - reinterpret_cast<std::uintptr_t>(m_raw.data()) % 16) % 16;
        }

    private:
        std::vector<unsigned char> m_raw;
    };
}
