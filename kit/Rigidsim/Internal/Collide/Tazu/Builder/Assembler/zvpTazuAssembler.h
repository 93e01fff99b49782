#pragma once

// Turns the splitter's tree into byte code, possibly while the tree is still
// being built.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Rigidsim/Internal/Collide/Tazu/Builder/Splitter/zvpTazuSplitTypes.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>

class zvpTazuNodeMgr;

class zvpTazuAssembler : public zvReferencedObject
{
public:
    struct zvpTazuAssemblerParams
    {
        /// In ]0, 1].
        zvReal m_relativeFitToleranceOfInternalNodes = 0.5f;
        /// World units, > 0.
        zvReal m_absoluteFitToleranceOfInternalNodes = 0.2f;
        /// World units, > 0.
        zvReal m_absoluteFitToleranceOfTriangles = 1.0f;
        /// Per axis, world units, for terminals thin along that axis.
        zvVector4f m_absoluteFitToleranceOfThinAxes = zvVector4f(0.2f, 0.2f, 0.05f, 0.0f);
        zvInt32 m_assemblyDepthStep = 5;
        /// Hand written subtrees back to the node manager.
        bool m_releaseEmittedNodes = true;
    };

    virtual int getNumSplittingPlaneDirections() const = 0;
    virtual const zvpTazuSplittingPlaneDirection* getSplittingPlaneDirections() const = 0;
    /// Writes every finished subtree that may be written now; nothing for a null root.
    virtual void assemble(zvpTazuTreeNode* root, zvpTazuNodeMgr* nodeMgr, int nodeBudget) = 0;
    /// Offset = the root's minimum corner, w = 254 x 65536 / the root's largest extent.
    virtual void writeCodeInfo(const zvpTazuTreeNode* root, zvpTazuCode::CodeInfo& infoOut) const = 0;
};
