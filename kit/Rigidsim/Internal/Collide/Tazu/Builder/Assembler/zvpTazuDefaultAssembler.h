#pragma once

// Writes the splitter's tree as Tazu byte code: chooses each node's frame and
// rescales, encodes split planes as 8-bit bounds, picks the shortest
// instruction forms, re-bases terminal offsets and places bound instructions
// by the fit tolerances. Optionally cuts the code into 512-byte chunks.

#include <Rigidsim/Internal/Collide/Tazu/Builder/Assembler/zvpTazuAssembler.h>
#include <Common/Base/Container/Array/zvArray.h>

#include <bit>

class zvpTazuMediator;
class zvpTazuCodeGenerator;
struct zvpTazuCompilerChunkInfo;

/// The frame of one node during a pass.
struct zvpTazuAssemblerNodeInfo
{
    zvInt32 m_depth;
    bool m_inChunk;
    /// 0 to 24.
    zvInt32 m_bitsNeeded;
    /// Integer units, low and high per axis.
    zvInt32 m_extents[3][2];
    /// The frame unit is 2^this integer units; 16 at the top.
    zvInt32 m_currentBitsResolution;
    /// Frame origin, integer units.
    zvInt32 m_accumOffset[3];
    zvUint32 m_terminalOffset;
    zvUint32 m_idSpan;
    zvInt32 m_numProperties;
    zvInt32 m_propertyMin;
    zvInt32 m_propertySpan;
};

struct zvpTazuAssemblerRescaleCommand
{
    bool m_write;
    zvInt32 m_shift;
    zvInt32 m_operand[3];
};

class zvpTazuDefaultAssembler : public zvpTazuAssembler
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuDefaultAssembler)

    zvpTazuDefaultAssembler(const zvpTazuAssemblerParams& params, zvpTazuCodeGenerator* code,
                            zvpTazuMediator* mediator);
    ~zvpTazuDefaultAssembler() override;

    int getNumSplittingPlaneDirections() const override { return 13; }
    const zvpTazuSplittingPlaneDirection* getSplittingPlaneDirections() const override { return m_directions.begin(); }
    void assemble(zvpTazuTreeNode* root, zvpTazuNodeMgr* nodeMgr, int nodeBudget) override;
    void writeCodeInfo(const zvpTazuTreeNode* root, zvpTazuCode::CodeInfo& infoOut) const override;

    /// A write could not be done soundly (negative jump, rescale operand out of range) or the heap refused a
    /// block: the code is unusable.
    bool hasFailed() const { return m_failed; }
    /// The failure was the heap's refusal.
    bool wasRefused() const { return m_refused; }

    // Single steps, public for the builder's own tests.
    void makeRootParentInfo(const zvpTazuTreeNode* root, zvpTazuAssemblerNodeInfo& infoOut) const;
    void deriveNodeInfo(const zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                        zvpTazuAssemblerNodeInfo& infoOut) const;
    /// Inline: every node is derived several times per pass.
    static int calcBitsNeeded(const zvpTazuAssemblerNodeInfo& info);
    static int getDirectionNumber(const zvVector4f& direction);
    void calcPlaneBytes(const zvpTazuTreeInternalNode* node, const zvpTazuAssemblerNodeInfo& info, int& b1Out,
                        int& b2Out) const;
    void computeRescale(const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info,
                        zvpTazuAssemblerRescaleCommand& cmd);
    void writeJump(int position);
    /// ZV_TAZU_TERM_REOFFSET8/16 add the difference; beyond 16 bits the absolute offset goes in a REOFFSET32.
    void writeReoffset(zvUint32 parentOffset, zvUint32 nodeOffset);
    void writeSplit(int d, int b1, int b2, int leftPosition, int rightPosition);

    /// Chunked writing: while own + left + right >= threshold, cuts the larger
    /// child (the right one when equal) into a chunk that then counts as a
    /// 5-byte chunk jump. Returns the node's measured total.
    static int cutChildren(int ownBytes, int leftBytes, int rightBytes, int threshold, bool& cutLeft, bool& cutRight);
    /// Estimated size of a chunk made of a subtree of the given bytes.
    int estimateChunkSize(int subtreeBytes) const;

    zvpTazuMediator* m_mediator;
    zvpTazuNodeMgr* m_nodeMgr;
    zvpTazuCodeGenerator* m_code;
    zvpTazuCompilerChunkInfo* m_chunkInfo;
    zvInt32 m_emitDepthLimit;
    zvInt32 m_maxRescaleDepth;
    zvInt32 m_maxNodesPerCall;
    zvInt32 m_numEmittedNodes;
    zvpTazuCode::CodeInfo m_codeInfo;
    zvArray<zvpTazuSplittingPlaneDirection> m_directions;
    zvpTazuAssemblerParams m_params;
    bool m_failed;
    bool m_refused;

private:
    void refuse() { m_failed = m_refused = true; }
    int refinableBits(const zvpTazuAssemblerNodeInfo& parent, const zvpTazuAssemblerNodeInfo& info) const;
    int calcPrecision(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info);
    void calcBounds(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info);
    int assembleSubtree(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info);
    void chooseTerminalOffset(const zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent,
                              zvpTazuAssemblerNodeInfo& info) const;
    void lockPath(zvpTazuTreeNode* node);
    int writeTerminal(zvpTazuTreeTerminal* node, const zvpTazuAssemblerNodeInfo& parent,
                      const zvpTazuAssemblerNodeInfo& info);
    int writeInternalNode(zvpTazuTreeInternalNode* node, const zvpTazuAssemblerNodeInfo& parent,
                          const zvpTazuAssemblerNodeInfo& info, const zvpTazuAssemblerRescaleCommand& cmd,
                          int leftPosition, int rightPosition, bool mark);
    int writeTerminalBytes(zvpTazuTreeTerminal* node, const zvpTazuAssemblerNodeInfo& parent,
                           const zvpTazuAssemblerNodeInfo& info);
    int measureChunks(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info);
    void clearWritten(zvpTazuTreeNode* node);
    void assembleChunk(zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& parent, zvpTazuAssemblerNodeInfo& info);
    void assembleChunked(zvpTazuTreeNode* root, const zvpTazuAssemblerNodeInfo& parent);
    void writeBounds(const zvpTazuTreeNode* node, const zvpTazuAssemblerNodeInfo& info);
    void writeProperty(int index, zvUint32 value);
};

inline int zvpTazuDefaultAssembler::calcBitsNeeded(const zvpTazuAssemblerNodeInfo& info)
{
    zvInt64 w = 0;
    for (int a = 0; a < 3; ++a)
        w = zvMax2(w, zvInt64(info.m_extents[a][1]) - info.m_extents[a][0]);
    const int c = int(std::bit_width(zvUint64(w)));
    const zvInt64 w2 = c >= 4 ? w + (zvInt64(1) << (c - 4)) : w + (zvInt64(1) << (c + 28));
    return zvMin2(int(std::bit_width(zvUint64(w2))), 24);
}
