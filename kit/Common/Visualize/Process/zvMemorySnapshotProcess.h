#pragma once

// The "* Grab Memory Snapshot" process: a one-shot command. Its first step
// sends a text report of the tracked memory to its client and asks its
// process handler to delete it; selecting it again grabs another snapshot.

#include <Common/Visualize/zvProcess.h>

class zvMemorySnapshotProcess : public zvReferencedObject, public zvProcess
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemorySnapshotProcess)

    /// The report's packets: command byte and the data bytes each carries at most.
    static constexpr zvUint8 COMMAND_MEMORY_REPORT = 0xD1;
    static constexpr int REPORT_CHUNK_SIZE = 2048;

    /// Registers "* Grab Memory Snapshot" with the process factory; stores and returns the tag.
    static int registerProcess();
    /// The factory's creation function; the contexts are not used.
    static zvProcess* create(const zvArrayBase<zvProcessContext*>& contexts);

    zvMemorySnapshotProcess() : zvProcess(true) {}

    int getProcessTag() override { return s_tag; }
    /// Sends the report, then has the process handler delete this process: nothing touches it afterwards.
    void step(float frameTimeMs) override;

    /// Set by registerProcess, never cleared.
    static inline int s_tag = 0;
};
