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

    /// What a build of a number of records takes, in 64 bits so that no count wraps it: the node records
    /// of each kind, and one block of the sweep's list of maxima (sized for the most splits a node can
    /// make) with the free lists' bits.
    struct zvpTazuBuildPlan
    {
        zvInt64 m_numNodes;
        zvInt64 m_listSize;
        zvInt64 m_maximaBytes; ///< Padded to 8 bytes.
        zvInt64 m_wordsPerList;
        zvInt64 m_blockBytes;

        /// The block and the counts fit the ints they are asked for and counted in.
        bool fits() const { return m_numNodes <= ZV_INT32_MAX && m_blockBytes <= ZV_INT32_MAX; }
    };
    static zvpTazuBuildPlan plan(const zvpTazuSplitParams& params, int numPrimitives);

    /// The records of one kind, a bit per record set while it is free. The
    /// lowest free record goes out first, so that records taken one after the
    /// other (the splitter's depth-first order, which the assembler's passes
    /// follow) lie at rising addresses instead of in release order. By record
    /// type, so that finding a record's index divides by a constant.
    template <typename Record>
    struct zvpFreeList
    {
        Record* m_records = ZV_NULL;
        zvUint64* m_bits = ZV_NULL;
        zvInt64 m_numRecords = 0;
        /// No free record lies below this word.
        zvInt64 m_firstWord = 0;
        zvUint32 m_count = 0;

        static int numWords(int numRecords) { return (numRecords + 63) / 64; }
        /// All numRecords records free; bits has numWords(numRecords) words.
        void init(Record* records, int numRecords, zvUint64* bits);
        bool isEmpty() const { return m_count == 0; }
        /// A record not of this list, or already free, is reported and ignored.
        void push(Record* n);
        /// Null (after the "m_elems" report) when empty.
        Record* pop();
    };

    /// Maxima of the current sweep's records that may still need duplicating,
    /// largest first. The sweep reads no more of a record than its maximum,
    /// so the list keeps no pointers: a shift moves one array.
    struct zvpTazuMaxList
    {
        /// Pointer-sized, so that indexing the maxima needs no widening.
        zvInt64 m_currentNumElements = 0;
        zvInt64 m_sizeOfArray = 0;
        /// m_maxima[-1] is +infinity, below which no maximum lies, so the
        /// scans from the end need no count check.
        zvReal* m_maxima = ZV_NULL;
        /// The maximum last dropped from the end, valid once m_removedAny.
        zvReal m_lastRemovedMax = 0.0f;
        bool m_removedAny = false;

        /// Inline: the sweep inserts every record it passes.
        void insert(zvReal max);
        void removeLast()
        {
            m_lastRemovedMax = m_maxima[--m_currentNumElements];
            m_removedAny = true;
        }
        void clear()
        {
            m_currentNumElements = 0;
            m_removedAny = false;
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
    zvpFreeList<zvpTazuTreeInternalNode> m_freeNodes;
    zvpFreeList<zvpTazuTreeTerminal> m_freeTerminals;
    zvpTazuCostFunction* m_costFunction;
    zvpTazuAssembler* m_assembler;
    zvpTazuMediator* m_mediator;
    zvpTazuTreeNode* m_rootNode;
    zvInt32 m_numPlaneDirections;
    const zvpTazuSplittingPlaneDirection* m_planeDirections;
    zvInt32 m_balanceDepthLimit;
    /// A free list ran dry for good: the build ends with a null root.
    bool m_outOfNodes;

private:
    zvpTazuTreeNode* build(zvpTazuTreeInternalNode* parent, const zvpTazuPrimitiveArray& slice, bool isRightChild,
                           int depth);
    /// Also gives the range of the slice's keys, which it gathers on the way.
    void sweep(zvpTazuTreeInternalNode* node, const zvpTazuSplittingPlaneDirection& dir,
               const zvpTazuPrimitiveArray& slice, zvReal lo, zvReal hi, int depth, zvUint32& minIdOut,
               zvUint32& maxIdOut);
    /// minId and maxId: the range of the slice's keys.
    void calcStatistics(zvpTazuTreeNode* node, const zvpTazuPrimitiveArray& slice, zvUint32 minId, zvUint32 maxId);
    void distribute(zvpTazuTreeInternalNode* node, const zvpTazuPrimitiveArray& in, zvpTazuPrimitiveArray& leftOut,
                    zvpTazuPrimitiveArray& rightOut);
    zvpTazuTreeNode* takeNode(bool terminal);
};

inline void zvpTazuDefaultSplitter::zvpTazuMaxList::insert(zvReal max)
{
    if (m_currentNumElements >= m_sizeOfArray)
    {
        ZV_ASSERT(0x5F2FC6BF, false, "m_currentNumElements < m_sizeOfArray");
        return;
    }
    zvInt64 i = m_currentNumElements;
    while (m_maxima[i - 1] < max)
    {
        m_maxima[i] = m_maxima[i - 1];
        --i;
    }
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
