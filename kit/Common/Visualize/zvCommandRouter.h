#pragma once

// Reads a client's batch of commands and hands each to the processes that
// consume it. Every consumer of a command reads the same payload from its
// start (through a replay reader); the stream then goes on after the longest
// read.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>

class zvIArchive;
class zvProcess;

/// Replays what it has read from its reader to each reader after the first.
class zvReplayStreamReader : public zvStreamReader
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvReplayStreamReader)

    explicit zvReplayStreamReader(zvStreamReader* stream);
    ~zvReplayStreamReader() override;

    /// False when the reader fails or a read came short of what was asked.
    bool isOk() const override;
    int read(void* buf, int nbytes) override;

    ZV_FORCE_INLINE void rewind() { m_readPos = 0; }
    ZV_FORCE_INLINE bool cameShort() const { return m_short; }

    zvStreamReader* m_stream;
    int m_readPos;
    zvArray<char> m_recording;

private:
    bool m_short;
};

class zvCommandRouter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvCommandRouter)

    zvCommandRouter() {}
    ~zvCommandRouter() override {}

    /// One entry per command byte the process consumes.
    void registerProcess(zvProcess* process);
    void unregisterProcess(zvProcess* process);

    /// Routes commands until the batch ends (COMMAND_STEP_DONE) or no byte is waiting. Fails when
    /// the stream is out of step: a read came short inside the batch, or a command without a
    /// consumer left its payload behind. A failed stream cannot be trusted again.
    zvResult routeCommands(zvIArchive& archive);

    zvMultiMap<zvUlong, zvUlong> m_commandMap;
};
