#pragma once

// What a chunked compile shares with its caller.

#include <Common/Base/Container/Array/zvArray.h>

class zvpTazuCodeGenerator;
class zvpPrimitiveCompressor;

struct zvpTazuCodeReindexedTerminal
{
    zvUint32 m_origShapeKey;
    zvUint32 m_reindexedShapeKey;
};

struct zvpTazuCompilerChunkInfo
{
    struct Chunk
    {
        /// Holds one reference.
        zvpTazuCodeGenerator* m_code;
        zvInt32 m_codeSize;
    };

    zvpTazuCompilerChunkInfo() : m_maxChunkSize(512), m_compressor(ZV_NULL), m_chunkSizeAllowance(20) {}
    /// Releases the chunk generators still held.
    ~zvpTazuCompilerChunkInfo();

    zvInt32 m_maxChunkSize;
    zvArray<zvpTazuCodeReindexedTerminal> m_reindexInfo;
    zvArray<Chunk> m_chunks;
    /// Never supplied in this kit; kept null.
    zvpPrimitiveCompressor* m_compressor;
    zvInt32 m_chunkSizeAllowance;
};
