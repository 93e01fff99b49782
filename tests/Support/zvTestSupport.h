#pragma once

// Shared test fixture: every test program runs with the default memory
// system (checking mode), a router on the main thread, a recording
// zvDefaultError and flush-to-zero.

#include <Common/Base/Types/zvBaseTypes.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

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
}
