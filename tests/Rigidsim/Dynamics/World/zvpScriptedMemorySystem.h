#pragma once

// A memory system whose heap and solver answers a test scripts, over the one installed.

#include <Common/Base/Memory/System/zvMemorySystem.h>

#include <functional>

namespace zvTest
{
    /// The installed memory system, with the heap and solver answers scripted; installed for its lifetime. The
    /// answers may be asked on any thread, so they are set before a step, never during it.
    class ScriptedMemorySystem : public zvMemorySystem
    {
    public:
        ScriptedMemorySystem() : m_inner(zvMemorySystem::getInstance()) { zvMemorySystem::replaceInstance(this); }
        ~ScriptedMemorySystem() override { zvMemorySystem::replaceInstance(&m_inner); }
        zvMemoryRouter* mainInit(int flags) override { return m_inner.mainInit(flags); }
        zvResult mainQuit(int flags) override { return m_inner.mainQuit(flags); }
        void initThreadRouter(zvMemoryRouter& r, const char* n, int f) override { m_inner.initThreadRouter(r, n, f); }
        void quitThreadRouter(zvMemoryRouter& r, int f) override { m_inner.quitThreadRouter(r, f); }
        void printStatistics(zvOstream& os) override { m_inner.printStatistics(os); }
        void getMemoryStatistics(zvMemoryAllocator::MemoryStatistics& s) override { m_inner.getMemoryStatistics(s); }
        int reportLeaks() override { return m_inner.reportLeaks(); }
        bool solverCanAllocSingleBlock(int size) override { return m_solver(size); }
        bool canAllocTotal(int size) override { return m_heap(size); }

        zvMemorySystem& m_inner;
        std::function<bool(int)> m_solver = [](int) { return true; };
        std::function<bool(int)> m_heap = [](int) { return true; };
    };
} // namespace zvTest
