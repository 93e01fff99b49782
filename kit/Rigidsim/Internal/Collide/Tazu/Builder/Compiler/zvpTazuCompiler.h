#pragma once

// Owns the settings of one Tazu build, plans its scratch memory, runs the
// stages in order and turns the written code into a zvpTazuCode.

#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuSplitter.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuCostFunction.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuAssembler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompilerChunkInfo.h>

class zvpTazuMediator;
class zvpTazuCode;

class zvpTazuCompiler
{
public:
    explicit zvpTazuCompiler(zvpTazuMeshType meshType);

    void setSplitParams(const zvpTazuSplitter::zvpTazuSplitParams& p) { m_splitParams = p; }
    void setCostParams(const zvpTazuCostFunction::zvpTazuSplitCostParams& p) { m_costParams = p; }
    void setAssemblerParams(const zvpTazuAssembler::zvpTazuAssemblerParams& p) { m_assemblerParams = p; }
    /// Interleaved tree building and release of written nodes go together.
    void setInterleavedBuilding(bool on)
    {
        m_splitParams.m_interleavedBuilding = on;
        m_assemblerParams.m_releaseEmittedNodes = on;
    }

    /// Bytes of the scratch block: primitive records (padded to 16 bytes), internal nodes, terminals.
    /// 0 when the counts are too large for any block (compile then fails).
    int calcScratchSize(zvpTazuMediator* mediator) const;
    /// Lays out a scratch block of calcScratchSize bytes.
    zvpTazuSplitter::zvpTazuScratchArea layoutScratch(zvpTazuMediator* mediator, void* block) const;

    /// A new code holding one reference, or null. scratch may be null.
    zvpTazuCode* compile(zvpTazuMediator* mediator, void* scratch, int scratchSize);

    static zvUint32 readJumpChunk32(const zvUint8* pc);
    static void writeJumpChunk32(zvUint8* pc, zvUint32 value);

    /// Root of the last successful compile while its scratch block is alive; null otherwise.
    zvpTazuTreeNode* m_debugRootNode;
    /// Null builds one unchunked code.
    zvpTazuCompilerChunkInfo* m_chunkInfo;
    zvpTazuSplitter::zvpTazuSplitParams m_splitParams;
    zvpTazuCostFunction::zvpTazuSplitCostParams m_costParams;
    zvpTazuAssembler::zvpTazuAssemblerParams m_assemblerParams;

    /// Joins the chunk generators of m_chunkInfo into one code (each at a 16-byte
    /// multiple), patching every chunk jump with its chunk's offset.
    zvpTazuCode* mergeChunks();
};
