#pragma once

// The kit's own memory system: malloc-backed allocators shared by all
// threads (locked internally) and one router per thread. In checking mode
// it records the address and size of every live block, so that frees with
// a wrong size or of unknown blocks are reported and leaks can be listed;
// outside it the solver allocator keeps a few freed large blocks for reuse.

#include <Common/Base/Memory/System/zvMemorySystem.h>

class zvDefaultMemorySystem : public zvMemorySystem
{
public:
    /// Reported when a block is freed with a size other than its allocated size.
    static constexpr zvUint32 ID_WRONG_FREE_SIZE = 0x2A5F17C3;
    /// Reported when a block that is not live (never allocated, or freed twice) is freed.
    static constexpr zvUint32 ID_UNKNOWN_BLOCK = 0x2A5F17C4;
    /// Reported once per live block by reportLeaks.
    static constexpr zvUint32 ID_LEAK = 0x2A5F17C5;

    /// Freed solver blocks of at least this many bytes are kept for reuse
    /// (never in checking mode), at most MAX_KEPT_BLOCKS of them and
    /// MAX_KEPT_BYTES in all. Kept blocks are not in use in any statistic.
    static constexpr int KEPT_BLOCK_MIN_SIZE = 128 << 10;
    static constexpr int MAX_KEPT_BLOCKS = 8;
    static constexpr zvInt64 MAX_KEPT_BYTES = zvInt64(64) << 20;

    explicit zvDefaultMemorySystem(bool checking = false);
    ~zvDefaultMemorySystem() override;
    zvDefaultMemorySystem(const zvDefaultMemorySystem&) = delete;
    zvDefaultMemorySystem& operator=(const zvDefaultMemorySystem&) = delete;

    zvMemoryRouter* mainInit(int flags) override;
    zvResult mainQuit(int flags) override;
    void initThreadRouter(zvMemoryRouter& router, const char* threadName, int flags) override;
    void quitThreadRouter(zvMemoryRouter& router, int flags) override;
    void printStatistics(zvOstream& os) override;
    void getMemoryStatistics(zvMemoryAllocator::MemoryStatistics& stats) override;
    int reportLeaks() override;
    /// Returns the kept solver blocks to malloc; mainQuit does too.
    void garbageCollectShared() override;
    /// Providers "system", "heap", "temp", "debug", "solver" and "stack" (the
    /// stack allocators' slabs come from the heap) and the router wiring; in
    /// checking mode also every live block with its allocating call stack.
    zvResult getMemorySnapshot(zvMemorySnapshot& snapshot) const override;

    /// Checking mode records the call stack of every allocation (on by
    /// default); turning it off makes allocation cheaper.
    void setCallStackCapture(bool enabled);

    bool isChecking() const;
    /// Blocks currently allocated from the heap, temp, debug and solver
    /// allocators (those of the stack allocators' slabs included).
    int getNumLiveBlocks() const;

    zvMemoryAllocator& getHeapAllocator();
    zvMemoryAllocator& getTempAllocator();
    zvMemoryAllocator& getDebugAllocator();
    zvMemoryAllocator& getSolverAllocator();
    /// The freed solver blocks kept for reuse: their number and capacity in bytes.
    void getKeptSolverBlocks(int& numBlocks, zvInt64& numBytes) const;

private:
    struct Implementation;
    Implementation* m_impl;
};
