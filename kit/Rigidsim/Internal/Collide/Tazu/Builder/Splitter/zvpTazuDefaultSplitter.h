#pragma once

// Top-down splitter: cuts each set of primitives along the cheapest of 13
// directions, duplicating straddling primitives within a budget. With
// interleaved building it asks the assembler to write finished subtrees
// whenever a free list runs dry.

#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuSplitter.h>
#include <Common/Base/System/Error/zvError.h>

class zvpTazuDefaultSplitter : public zvpTazuSplitter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuDefaultSplitter)

    /// A slice of primitive records followed by m_maxPrimitiveSplits free slots.
    struct zvpTazuPrimitiveArray
    {
        zvpTazuCompilerPrimitive* m_primitives;
        zvInt32 m_numPrimitives;
        zvInt32 m_maxPrimitiveSplits;
    };

    struct zvpFreeList
    {
        zvpTazuTreeNode* m_elems = ZV_NULL;
        zvUint32 m_count = 0;

        void push(zvpTazuTreeNode* n);
        /// Null (after the "m_elems" report) when empty.
        zvpTazuTreeNode* pop();
    };

    /// Records of the current sweep that may still need duplicating, largest maximum first.
    struct zvpTazuMaxList
    {
        zvInt32 m_currentNumElements = 0;
        zvInt32 m_sizeOfArray = 0;
        zvpTazuCompilerPrimitive** buffer = ZV_NULL;
        /// The entries' maxima beside buffer: the sweep compares them for
        /// every record it passes, and reading them through the pointers
        /// put a dependent load in each step. m_maxima[-1] is +infinity,
        /// below which no maximum lies, so the scans from the end need no
        /// count check.
        zvReal* m_maxima = ZV_NULL;
        zvpTazuCompilerPrimitive* lastRemovedElement = ZV_NULL;

        /// Inline: the sweep inserts every record it passes.
        void insert(zvpTazuCompilerPrimitive* p);
        void clear()
        {
            m_currentNumElements = 0;
            lastRemovedElement = ZV_NULL;
        }
    };

    enum PrimitiveClass
    {
        CLASS_LEFT,
        CLASS_STRADDLING,
        CLASS_RIGHT,
        CLASS_MIDDLE
    };

    zvpTazuDefaultSplitter();

    void releaseNode(zvpTazuTreeNode* node) override;
    int getNumFreeNodes() override { return int(m_freeNodes.m_count + m_freeTerminals.m_count); }
    zvpTazuTreeNode* buildTree(zvpTazuMediator* mediator, zvpTazuCostFunction* costFunction,
                               zvpTazuAssembler* assembler, const zvpTazuSplitParams& params,
                               const zvpTazuScratchArea& scratch) override;

    /// Inline: the split classifies every record twice.
    static PrimitiveClass classifyPrimitive(const zvpTazuCompilerPrimitive& p, zvReal G, zvReal L);
    /// ((E - e) / E)^3 x 16; 0 when E is 0.
    static zvReal calcAxisPenalty(zvReal E, zvReal e);
    /// std::sort by minimum; the builder's output depends on its order of equal minima.
    void sortByMinimum(zvpTazuCompilerPrimitive* p, int n);

    zvpTazuSplitParams m_compileParams;
    zvpTazuMaxList m_maxList;
    zvpFreeList m_freeNodes;
    zvpFreeList m_freeTerminals;
    zvpTazuCostFunction* m_costFunction;
    zvpTazuAssembler* m_assembler;
    zvpTazuMediator* m_mediator;
    zvpTazuTreeNode* m_rootNode;
    zvInt32 m_numPlaneDirections;
    const zvpTazuSplittingPlaneDirection* m_planeDirections;
    zvInt32 m_balanceDepthLimit;
    /// A free list ran dry for good: the build ends with a null root.
    bool m_outOfNodes;
    /// Scratch of sortByMinimum for slices of up to m_sortCapacity records.
    void* m_sortKeys;
    zvpTazuCompilerPrimitive* m_sortRecords;
    zvInt32 m_sortCapacity;

private:
    zvpTazuTreeNode* build(zvpTazuTreeInternalNode* parent, const zvpTazuPrimitiveArray& slice, bool isRightChild,
                           int depth);
    void sweep(zvpTazuTreeInternalNode* node, const zvpTazuSplittingPlaneDirection& dir,
               const zvpTazuPrimitiveArray& slice, zvReal lo, zvReal hi, int depth);
    void calcStatistics(zvpTazuTreeNode* node, const zvpTazuPrimitiveArray& slice);
    void distribute(zvpTazuTreeInternalNode* node, const zvpTazuPrimitiveArray& in, zvpTazuPrimitiveArray& leftOut,
                    zvpTazuPrimitiveArray& rightOut);
    zvpTazuTreeNode* takeNode(bool terminal);
};

inline void zvpTazuDefaultSplitter::zvpTazuMaxList::insert(zvpTazuCompilerPrimitive* p)
{
    if (m_currentNumElements >= m_sizeOfArray)
    {
        ZV_ASSERT(0x5F2FC6BF, false, "m_currentNumElements < m_sizeOfArray");
        return;
    }
    const zvReal max = p->m_extent.m_max;
    int i = m_currentNumElements;
    while (m_maxima[i - 1] < max)
    {
        buffer[i] = buffer[i - 1];
        m_maxima[i] = m_maxima[i - 1];
        --i;
    }
    buffer[i] = p;
    m_maxima[i] = max;
    ++m_currentNumElements;
}

inline zvpTazuDefaultSplitter::PrimitiveClass
zvpTazuDefaultSplitter::classifyPrimitive(const zvpTazuCompilerPrimitive& p, zvReal G, zvReal L)
{
    if (p.m_extent.m_min < G)
        return p.m_extent.m_max <= L ? CLASS_LEFT : CLASS_STRADDLING;
    return p.m_extent.m_max > L ? CLASS_RIGHT : CLASS_MIDDLE;
}
