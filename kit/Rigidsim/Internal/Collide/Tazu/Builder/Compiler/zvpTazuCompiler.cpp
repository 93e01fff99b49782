/*
 * Turns the primitives a mediator offers into one zvpTazuCode. A size plan comes first; compile
 * then finds a scratch block, fills it with primitive records and lets the splitter build the tree
 * in it while driving the assembler. The code comes either straight from one generator or, with
 * chunk info set, from joining the chunk generators. calcScratchSize, layoutScratch and compile
 * each recompute the same plan, so the split parameters and the primitive count must not change
 * between those calls. Failure always shows as a null code.
 */
#include <Rigidsim/Internal/Collide/Tazu/Builder/Compiler/zvpTazuCompiler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuDefaultSplitter.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuDefaultAssembler.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuCodeGenerator.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Mediator/zvpTazuMediator.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuCommands.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>

#include <cstring>

// Releases the generators still held. mergeChunks nulls each entry it has consumed, so after a
// merge that stopped halfway only the remaining ones are released here.
zvpTazuCompilerChunkInfo::~zvpTazuCompilerChunkInfo()
{
    for (int i = 0; i < m_chunks.getSize(); ++i)
        if (m_chunks[i].m_code)
            m_chunks[i].m_code->removeReference();
}

zvpTazuCompiler::zvpTazuCompiler(zvpTazuMeshType meshType) : m_debugRootNode(ZV_NULL), m_chunkInfo(ZV_NULL)
{
    m_splitParams.setDefaults(meshType);
}

namespace
{
    /// The plan keeps the room per record it has always asked callers for,
    /// which is more than a record now takes.
    const int kPlannedPrimitiveBytes = 20;
    // Records sit at the front of the scratch block at their real size. A record larger than the
    // planned room would let the last ones run into the internal nodes.
    static_assert(sizeof(zvpTazuCompilerPrimitive) <= kPlannedPrimitiveBytes);

    /// Every refusal of the build's blocks ends here: the caller gets null and the reason.
    zvpTazuCode* refused()
    {
        ZV_WARN(0x7A5C7D74, "The TAZU tree could not be built: out of memory");
        return ZV_NULL;
    }

    /// The build's counts and block sizes, in 64 bits so that a huge primitive count cannot wrap them.
    struct Plan
    {
        zvInt64 m_numPrimitives; ///< Records plus the splits allowed.
        zvInt64 m_numNodes;
        zvInt64 m_primitiveBytes; ///< Padded to 16 bytes.
        zvInt64 m_scratchBytes;
        zvInt64 m_codeBytes; ///< The code generator's first block.
        zvpTazuDefaultSplitter::zvpTazuBuildPlan m_splitter;

        /// Every block fits the ints the build's sizes and offsets are counted in (the counts are smaller).
        bool fits() const
        {
            // The casts to int in calcScratchSize and compile rely on this having been checked
            // first.
            return m_scratchBytes <= ZV_INT32_MAX && m_codeBytes <= ZV_INT32_MAX && m_splitter.fits();
        }
    };

    Plan plan(const zvpTazuSplitter::zvpTazuSplitParams& sp, zvpTazuMediator* mediator)
    {
        Plan p;
        p.m_numPrimitives = zvInt64(zvMax2(mediator->getNumPrimitives(), 0)) + zvMax2(sp.m_maxTotalPrimitiveSplits, 0);
        p.m_splitter = zvpTazuDefaultSplitter::plan(sp, mediator->getNumPrimitives());
        p.m_numNodes = p.m_splitter.m_numNodes;
        // Rounding up keeps the internal nodes at a 16-byte multiple from the block's start: 3
        // records need 60 bytes and take 64.
        p.m_primitiveBytes = ((p.m_numPrimitives * kPlannedPrimitiveBytes + 15) / 16) * 16;
        p.m_scratchBytes = p.m_primitiveBytes + p.m_numNodes * zvInt64(sizeof(zvpTazuTreeInternalNode)) +
                           p.m_numNodes * zvInt64(sizeof(zvpTazuTreeTerminal));
        // Counting at least one primitive keeps the generator's first block at 12 bytes or more
        // for an empty mesh.
        p.m_codeBytes = 12 * zvMax2(p.m_numPrimitives, zvInt64(1));
        return p;
    }
} // namespace

int zvpTazuCompiler::calcScratchSize(zvpTazuMediator* mediator) const
{
    const Plan p = plan(m_splitParams, mediator);
    return p.fits() ? int(p.m_scratchBytes) : 0;
}

// The block's size is not checked here. Terminals follow the room for m_numNodes internal nodes,
// and as many terminals are planned as internal nodes.
zvpTazuSplitter::zvpTazuScratchArea zvpTazuCompiler::layoutScratch(zvpTazuMediator* mediator, void* block) const
{
    const Plan p = plan(m_splitParams, mediator);
    zvUint8* b = static_cast<zvUint8*>(block);
    zvpTazuSplitter::zvpTazuScratchArea area;
    area.m_primitives = reinterpret_cast<zvpTazuCompilerPrimitive*>(b);
    area.m_nodes = reinterpret_cast<zvpTazuTreeInternalNode*>(b + p.m_primitiveBytes);
    area.m_terminals = reinterpret_cast<zvpTazuTreeTerminal*>(b + p.m_primitiveBytes +
                                                              p.m_numNodes * zvInt64(sizeof(zvpTazuTreeInternalNode)));
    return area;
}

// The operand is big-endian after the opcode byte: 0x00012340 is stored as 00 01 23 40. pc must
// point at the opcode.
zvUint32 zvpTazuCompiler::readJumpChunk32(const zvUint8* pc)
{
    ZV_ASSERT(0x4B3D01B7, pc[0] == ZV_TAZU_JUMP_CHUNK32, "PC[0] == ZV_TAZU_JUMP_CHUNK32");
    return (zvUint32(pc[1]) << 24) | (zvUint32(pc[2]) << 16) | (zvUint32(pc[3]) << 8) | zvUint32(pc[4]);
}

void zvpTazuCompiler::writeJumpChunk32(zvUint8* pc, zvUint32 value)
{
    ZV_ASSERT(0x37FC1FB1, pc[0] == ZV_TAZU_JUMP_CHUNK32, "PC[0] == ZV_TAZU_JUMP_CHUNK32");
    pc[1] = zvUint8(value >> 24);
    pc[2] = zvUint8(value >> 16);
    pc[3] = zvUint8(value >> 8);
    pc[4] = zvUint8(value);
}

zvpTazuCode* zvpTazuCompiler::compile(zvpTazuMediator* mediator, void* scratch, int scratchSize)
{
    m_debugRootNode = ZV_NULL;
    // A count whose blocks cannot be sized fails before anything is asked of the heap.
    const Plan p = plan(m_splitParams, mediator);
    if (!p.fits())
        return refused();
    zvpTazuCodeGenerator generator(int(p.m_codeBytes));
    zvpTazuCostFunction costFunction(m_costParams);
    zvpTazuDefaultAssembler assembler(m_assemblerParams, &generator, mediator);
    assembler.m_chunkInfo = m_chunkInfo;
    if (assembler.wasRefused())
        return refused();
    // The table lives in the assembler, which is gone once compile returns.
    mediator->setSplittingPlaneDirections(assembler.getSplittingPlaneDirections(),
                                          assembler.getNumSplittingPlaneDirections());

    const int size = int(p.m_scratchBytes);
    bool allocated = false;
    // A caller's block that is too small is not an error: it is left unused and a temporary one
    // takes its place.
    if (!scratch || scratchSize < size)
    {
        scratch = zvMemoryRouter::easyAlloc(zvMemoryRouter::getInstance().heap(), size);
        allocated = true;
        if (!scratch)
            return refused();
    }
    const zvpTazuSplitter::zvpTazuScratchArea area = layoutScratch(mediator, scratch);
    if (mediator->getNumPrimitives() > 0)
        mediator->getPrimitives(area.m_primitives);

    zvpTazuTreeNode* root;
    {
        // The scope ends the splitter's life before the block holding its tree can be freed.
        zvpTazuDefaultSplitter splitter;
        root = splitter.buildTree(mediator, &costFunction, &assembler, m_splitParams, area);
    }
    // Freed before the checks below so that their early returns cannot leak it. From here root may
    // dangle and is only tested for null.
    if (allocated)
        zvMemoryRouter::easyFree(zvMemoryRouter::getInstance().heap(), scratch);
    if (assembler.wasRefused() || generator.isRefused())
        return refused();
    // Failures other than a refused block return null without the out of memory warning.
    if (!root || assembler.hasFailed())
        return ZV_NULL;

    zvpTazuCode* code = m_chunkInfo ? mergeChunks() : generator.getCode();
    if (!code)
        return refused();
    // A tree in the temporary block is already freed, so its root is kept only when the caller
    // supplied the scratch.
    m_debugRootNode = allocated ? ZV_NULL : root;
    code->m_info = assembler.m_codeInfo;
    return code;
}

zvpTazuCode* zvpTazuCompiler::mergeChunks()
{
    zvpTazuCompilerChunkInfo& info = *m_chunkInfo;
    const int count = info.m_chunks.getSize();
    if (count == 0)
        return ZV_NULL;
    // A refused chunk has no bytes to patch or copy.
    for (int i = 0; i < count; ++i)
        if (!info.m_chunks[i].m_code || info.m_chunks[i].m_code->isRefused())
            return ZV_NULL;
    zvArray<zvInt32> offsets;
    offsets.setSize(count + 1);
    // setSize returns nothing to test here, so the size itself shows whether the block was
    // granted.
    if (offsets.getSize() != count + 1)
        return ZV_NULL;
    offsets[0] = 0;
    for (int i = 0; i < count; ++i)
    {
        // With a compressor each chunk takes a full m_maxChunkSize slot. Otherwise sizes round up
        // to 16: chunks of 100 and 40 bytes take 112 and 48, giving offsets 0, 112 and 160, the
        // last being the total.
        const int bytes =
            info.m_compressor ? info.m_maxChunkSize : ((info.m_chunks[i].m_code->getSize() + 15) / 16) * 16;
        offsets[i + 1] = offsets[i] + bytes;
    }
    for (int i = 0; i < count; ++i)
    {
        zvpTazuCodeGenerator* g = info.m_chunks[i].m_code;
        for (int j = 0; j < g->m_jumpCommands.getSize(); ++j)
        {
            const zvpTazuCodeGenerator::JumpCommandInfo& jc = g->m_jumpCommands[j];
            if (jc.m_position <= 0 || jc.m_position > g->getSize() ||
                *g->atPosition(jc.m_position) != ZV_TAZU_JUMP_CHUNK32)
                continue;
            zvUint8* pc = g->atPosition(jc.m_position);
            // Until now the operand holds a chunk index; patching replaces it with a byte offset.
            // It must therefore happen once per jump, and before getCode takes the bytes below.
            const zvUint32 index = readJumpChunk32(pc);
            ZV_ASSERT(0x795FDB22, index == zvUint32(jc.m_chunkIndex), "Mismatched chunk indices!");
            if (index < zvUint32(count))
                writeJumpChunk32(pc, zvUint32(offsets[int(index)]));
        }
    }
    zvpTazuCode* code = new zvpTazuCode();
    if (!code)
        return ZV_NULL;
    // Reserving first brings out a refusal while it can still be reported; setSize then fits the
    // reserved room.
    if (code->m_data.reserveExactly(offsets[count] + 3).isFailure())
    {
        code->removeReference();
        return ZV_NULL;
    }
    code->m_data.setSize(offsets[count] + 3);
    // Gives the padding between chunks and the three extra bytes at the end a fixed value.
    std::memset(code->m_data.begin(), 0xCD, code->m_data.getSize());
    for (int i = 0; i < count; ++i)
    {
        zvpTazuCode* part = info.m_chunks[i].m_code->getCode();
        if (!part)
        {
            code->removeReference();
            return ZV_NULL;
        }
        ZV_ASSERT(0x54E345E4, part->m_data.getSize() <= info.m_maxChunkSize, "Chunk exceeds max chunk size");
        // Bounds the copy by the end of the joined buffer, in case a part holds more bytes than
        // remain there.
        const int room = code->m_data.getSize() - offsets[i];
        std::memcpy(code->m_data.begin() + offsets[i], part->m_data.begin(), zvMin2(room, part->m_data.getSize()));
        part->removeReference();
        // The merge consumes the generators. Clearing the entry keeps the chunk info's destructor
        // from releasing it a second time.
        info.m_chunks[i].m_code->removeReference();
        info.m_chunks[i].m_code = ZV_NULL;
    }
    return code;
}
