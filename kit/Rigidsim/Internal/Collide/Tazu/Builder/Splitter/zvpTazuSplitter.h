#pragma once

// The splitter builds the tree and is also its node manager: it owns the free
// lists of node records and takes nodes back from the assembler.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuSplitTypes.h>

class zvpTazuMediator;
class zvpTazuCostFunction;
class zvpTazuAssembler;

class zvpTazuNodeMgr : public zvReferencedObject
{
public:
    /// Null is ignored.
    virtual void releaseNode(zvpTazuTreeNode* node) = 0;
    virtual int getNumFreeNodes() = 0;
};

typedef zvInt32 zvpTazuMeshType;

class zvpTazuSplitter : public zvpTazuNodeMgr
{
public:
    struct zvpTazuSplitParams
    {
        /// Carried with the settings; the default splitter does not read it.
        zvReal m_splitTolerance = 0.1f;
        /// Duplicates for the whole tree; also extra room in every array sized by primitive count.
        zvInt32 m_maxTotalPrimitiveSplits = 1000;
        /// Most primitives one split may duplicate.
        zvInt32 m_maxPrimitiveSplitsPerNode = 10;
        /// Window of split counts searched around the previous best (half each way).
        zvInt32 m_splitCountSearchWidth = 5;
        /// > 0 uses the window; otherwise every split count is tried.
        zvInt32 m_useSplitCountWindow = 5;
        /// Bounded node store with interleaved assembly.
        bool m_interleavedBuilding = true;

        void setDefaults(zvpTazuMeshType meshType)
        {
            *this = zvpTazuSplitParams();
            if (meshType == 0)
                m_splitTolerance = 0.2f;
            else if (meshType == 1)
            {
                m_splitTolerance = 0.05f;
                m_maxPrimitiveSplitsPerNode = 30;
            }
        }
    };

    /// One block: P primitive records, then M internal nodes, then M terminals.
    struct zvpTazuScratchArea
    {
        zvpTazuCompilerPrimitive* m_primitives;
        zvpTazuTreeInternalNode* m_nodes;
        zvpTazuTreeTerminal* m_terminals;
    };

    virtual zvpTazuTreeNode* buildTree(zvpTazuMediator* mediator, zvpTazuCostFunction* costFunction,
                                       zvpTazuAssembler* assembler, const zvpTazuSplitParams& params,
                                       const zvpTazuScratchArea& scratch) = 0;
};
